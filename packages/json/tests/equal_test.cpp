// Structural equality: kinds, member order, and the caller's rule for numbers.
#include "json/equal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Each case holds two texts and the expected answers of equal_as_written and of equal with
// same_value.
struct EqualCase {
  std::string a;
  std::string b;
  bool as_written;
  bool by_value;
};

// Compares numbers by their parsed double value, so "1" and "1.0" match here while the as-written
// rule tells them apart.
bool same_value(std::string_view x, std::string_view y) {
  return std::stod(std::string(x)) == std::stod(std::string(y));
}

TEST(EqualTest, KindsContentsAndNumberRules) {
  const EqualCase cases[] = {
      {"null", "null", true, true},
      {"null", "false", false, false},
      {"true", "true", true, true},
      {"true", "false", false, false},
      {"1", "1", true, true},
      {"1", "1.0", false, true},
      {"1", "2", false, false},
      {R"("a\u0062")", R"("ab")", true, true},  // decoded strings compare
      {R"("a")", "1", false, false},
      {"[1,[2]]", "[1,[2.0]]", false, true},
      {"[1,2]", "[2,1]", false, false},
      {"[1]", "[1,1]", false, false},
      {R"({"a":1,"b":[true]})", R"({"b":[true],"a":1})", true, true},  // order does not count
      {R"({"a":1})", R"({"a":1,"b":2})", false, false},
      {R"({"a":1})", R"({"b":1})", false, false},
      {"[]", "{}", false, false},
  };
  // equal_as_written is checked in both argument orders, so it must be symmetric. The by-value
  // check runs in one order only.
  for (const auto& c : cases) {
    auto a = json::read(c.a);
    auto b = json::read(c.b);
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " " << c.b;
    EXPECT_EQ(json::equal_as_written(a->root(), b->root()), c.as_written) << c.a << " " << c.b;
    EXPECT_EQ(json::equal_as_written(b->root(), a->root()), c.as_written) << c.b << " " << c.a;
    EXPECT_EQ(json::equal(a->root(), b->root(), same_value), c.by_value) << c.a << " " << c.b;
  }
}

}  // namespace
