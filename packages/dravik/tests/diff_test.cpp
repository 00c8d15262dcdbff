// The structural diff: a table of value pairs and their entries.
#include "dravik/diff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/value.h"

namespace dravik {
namespace {

using ::testing::ElementsAre;

// Both documents and their texts stay alive for the test's lifetime.
struct Pair {
  std::string left_text;
  std::string right_text;
  json::Document left;
  json::Document right;
};

Pair read_pair(std::string left, std::string right) {
  Pair p{std::move(left), std::move(right), {}, {}};
  auto l = json::read(p.left_text);
  auto r = json::read(p.right_text);
  EXPECT_TRUE(l.ok()) << (l.ok() ? "" : l.error());
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  if (l.ok()) p.left = std::move(l).value();
  if (r.ok()) p.right = std::move(r).value();
  return p;
}

// One entry in a compact, readable form: kind path left_pointer>right_pointer left|right.
std::string describe(const DiffEntry& e) {
  std::string s(diff_kind_name(e.kind));
  s += " " + e.path + " ";
  s += e.left_pointer ? "L" + *e.left_pointer : "-";
  s += ">";
  s += e.right_pointer ? "R" + *e.right_pointer : "-";
  s += " ";
  s += e.left.value_or("-") + "|" + e.right.value_or("-");
  return s;
}

std::vector<std::string> describe_all(const DiffResult& result) {
  std::vector<std::string> out;
  for (const DiffEntry& e : result.entries) {
    out.push_back(describe(e));
    EXPECT_FALSE(e.left_line.has_value());
    EXPECT_FALSE(e.right_line.has_value());
  }
  return out;
}

struct DiffCase {
  std::string name;
  std::string left;
  std::string right;
  ArrayMode mode;
  std::vector<std::string> entries;
  friend void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }
};

class DiffCaseTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffCaseTest, Entries) {
  const DiffCase& c = GetParam();
  Pair p = read_pair(c.left, c.right);
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), c.mode);
  EXPECT_EQ(describe_all(result), c.entries);
  EXPECT_FALSE(result.truncated);
}

INSTANTIATE_TEST_SUITE_P(
    Diff, DiffCaseTest,
    ::testing::ValuesIn(std::vector<DiffCase>{
        {"Equal",
         R"({"a":[1,{"b":null}],"c":"x"})",
         R"({"a":[1,{"b":null}],"c":"x"})",
         ArrayMode::by_index(),
         {}},
        {"ScalarRoots", "1", "2", ArrayMode::by_index(), {"changed $ L>R 1|2"}},
        {"KindChangeAtRoot",
         R"({"a":1,"b":2})",
         "[1,2,3]",
         ArrayMode::by_index(),
         {"changed $ L>R { 2 keys }|[ 3 items ]"}},
        {"OneMemberSummaryIsPlural",
         R"({"a":{"x":1}})",
         R"({"a":[7]})",
         ArrayMode::by_index(),
         {"changed /a L/a>R/a { 1 keys }|[ 1 items ]"}},
        {"MemberOrder",
         R"({"a":1,"b":{"x":1},"d":0})",
         R"({"b":{"x":2},"c":true,"a":1})",
         ArrayMode::by_index(),
         {"changed /b/x L/b/x>R/b/x 1|2", "removed /d L/d>- 0|-", "added /c ->R/c -|true"}},
        {"EscapedMemberNames",
         R"({"a/b":1,"c~":1})",
         R"({"a/b":2})",
         ArrayMode::by_index(),
         {"changed /a~1b L/a~1b>R/a~1b 1|2", "removed /c~0 L/c~0>- 1|-"}},
        {"NumbersCompareAsText",
         "[1.0,null,1,1e2,-0]",
         R"([1,false,"1",100,0])",
         ArrayMode::by_index(),
         {"changed /0 L/0>R/0 1.0|1", "changed /1 L/1>R/1 null|false", "changed /2 L/2>R/2 1|\"1\"",
          "changed /3 L/3>R/3 1e2|100"}},
        {"ByIndexLongerRight",
         "[1,2,3]",
         "[1,2,3,4,[5]]",
         ArrayMode::by_index(),
         {"added /3 ->R/3 -|4", "added /4 ->R/4 -|[ 1 items ]"}},
        {"ByIndexLongerLeft", "[1,2]", "[1]", ArrayMode::by_index(), {"removed /1 L/1>- 2|-"}},
        {"ByKey",
         R"([{"id":1,"v":"a"},{"id":2},{"id":3}])",
         R"([{"id":3},{"id":1,"v":"b"},{"id":4}])",
         ArrayMode::by_key("id"),
         {"changed /0/v L/0/v>R/1/v \"a\"|\"b\"", "removed /1 L/1>- { 1 keys }|-",
          "added /2 ->R/2 -|{ 1 keys }"}},
        // By key, arrays where no element of either side holds the key are compared by position.
        {"ByKeyKeylessArraysByPosition",
         "[1,2,[3]]",
         "[1,5,[3],4]",
         ArrayMode::by_key("id"),
         {"changed /1 L/1>R/1 2|5", "added /3 ->R/3 -|4"}},
        {"ByKeyNestedKeylessArraysEqual",
         R"([{"unified":"1F600","short_names":["grinning","smile"]},
             {"unified":"1F601","short_names":["grin"]}])",
         R"([{"unified":"1F601","short_names":["grin"]},
             {"unified":"1F600","short_names":["grinning","smile"]}])",
         ArrayMode::by_key("unified"),
         {}},
        {"ByKeyNestedKeylessArrayChanged",
         R"([{"unified":"1F600","short_names":["grinning","smile"]}])",
         R"([{"unified":"1F600","short_names":["grinning","happy","smiley"]},
             {"unified":"1F602","short_names":["joy"]}])",
         ArrayMode::by_key("unified"),
         {"changed /0/short_names/1 L/0/short_names/1>R/0/short_names/1 \"smile\"|\"happy\"",
          "added /0/short_names/2 ->R/0/short_names/2 -|\"smiley\"",
          "added /1 ->R/1 -|{ 2 keys }"}},
        {"ByKeyKeylessObjectsByPosition",
         R"([{"n":1},{"n":2}])",
         R"([{"n":1},{"n":3}])",
         ArrayMode::by_key("id"),
         {"changed /1/n L/1/n>R/1/n 2|3"}},
        // One element with the key on either side: the key rules hold for the whole array.
        {"ByKeyMixedKeepsKeyRules",
         R"([{"id":1},2,{"x":1}])",
         R"([{"x":1},{"id":1},2])",
         ArrayMode::by_key("id"),
         {"removed /1 L/1>- 2|-", "removed /2 L/2>- { 1 keys }|-", "added /0 ->R/0 -|{ 1 keys }",
          "added /2 ->R/2 -|2"}},
        {"ByKeyKeyOnOneSideOnlyKeepsKeyRules",
         "[1,2]",
         R"([1,{"id":2}])",
         ArrayMode::by_key("id"),
         {"removed /0 L/0>- 1|-", "removed /1 L/1>- 2|-", "added /0 ->R/0 -|1",
          "added /1 ->R/1 -|{ 1 keys }"}},
        {"ByKeyLastDuplicateWins",
         R"([{"id":1,"n":0}])",
         R"([{"id":1,"n":1},{"id":1,"n":0}])",
         ArrayMode::by_key("id"),
         {"added /0 ->R/0 -|{ 2 keys }"}},
        {"ByKeyNumberPairsWithString",
         R"([{"id":1,"n":0}])",
         R"([{"id":"1","n":0}])",
         ArrayMode::by_key("id"),
         {"changed /0/id L/0/id>R/0/id 1|\"1\""}},
        {"ByKeyManyLeftToOneRight",
         R"([{"id":1,"n":0},{"id":1,"n":1}])",
         R"([{"id":1,"n":1}])",
         ArrayMode::by_key("id"),
         {"changed /0/n L/0/n>R/0/n 0|1"}},
        {"ByKeyContainerKeyUsesJsonText",
         R"([{"id":{"k":[]}}])",
         R"([{"id":{"k":[]}},{"id":{"k":{}}}])",
         ArrayMode::by_key("id"),
         {"added /1 ->R/1 -|{ 1 keys }"}},
        {"StringSummaryEscapes",
         R"(["a\"\\\/\u0001\t\u00e9"])",
         "[0]",
         ArrayMode::by_index(),
         {"changed /0 L/0>R/0 \"a\\\"\\\\/\\u0001\\t\u00e9\"|0"}},
    }),
    [](const auto& info) { return info.param.name; });

TEST(DiffSummaryTest, LongStringCutAfter140Characters) {
  const std::string long_string(200, 'x');
  Pair p = read_pair("[\"" + long_string + "\"]", "[\"\u00e9" + long_string + "\"]");
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  ASSERT_EQ(result.entries.size(), 1u);
  EXPECT_EQ(*result.entries[0].left, "\"" + std::string(139, 'x') + "\u2026");
  EXPECT_EQ(*result.entries[0].right, "\"\u00e9" + std::string(138, 'x') + "\u2026");
}

TEST(DiffSummaryTest, ExactlyFittingTextStaysWhole) {
  const std::string s(138, 'y');  // 140 characters with its quotes
  Pair p = read_pair("\"" + s + "\"", "0");
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  ASSERT_EQ(result.entries.size(), 1u);
  EXPECT_EQ(*result.entries[0].left, "\"" + s + "\"");
}

std::string numbers(std::size_t count, int offset) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += std::to_string(static_cast<int>(i) + offset);
  }
  return text + "]";
}

TEST(DiffLimitTest, StopsAtTheLimitAndSaysSo) {
  Pair p = read_pair(numbers(25000, 0), numbers(25000, 1));
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  EXPECT_EQ(result.entries.size(), kDiffEntryLimit);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(result.summary.changed, kDiffEntryLimit);
  EXPECT_EQ(result.summary.added + result.summary.removed, 0u);
  EXPECT_EQ(result.entries.back().path, "/19999");
}

TEST(DiffLimitTest, ExactlyTheLimitWithNothingLeftIsNotTruncated) {
  Pair p = read_pair(numbers(20000, 0), numbers(20000, 1));
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  EXPECT_EQ(result.entries.size(), kDiffEntryLimit);
  EXPECT_FALSE(result.truncated);
}

TEST(DiffLimitTest, RightPassChecksTheLimitBeforeEveryMember) {
  // The 20000th entry comes from the last left member; the right pass still has a member to
  // look at (one that exists on both sides), so the walk reports that it stopped.
  Pair p = read_pair(R"({"a":)" + numbers(20000, 0) + "}", R"({"a":)" + numbers(20000, 1) + "}");
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  EXPECT_EQ(result.entries.size(), kDiffEntryLimit);
  EXPECT_TRUE(result.truncated);
}

TEST(DiffLimitTest, ByKeyCountsAddUp) {
  std::string left = "[", right = "[";
  for (int i = 0; i < 15000; ++i) {
    if (i) left += ',', right += ',';
    left += R"({"id":)" + std::to_string(i) + "}";
    right += R"({"id":)" + std::to_string(i + 100000) + "}";
  }
  Pair p = read_pair(left + "]", right + "]");
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_key("id"));
  EXPECT_EQ(result.entries.size(), kDiffEntryLimit);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(result.summary.removed, 15000u);
  EXPECT_EQ(result.summary.added, 5000u);
}

TEST(DiffObjectsTest, LargeObjectsPairByName) {
  std::string left = "{", right = "{";
  for (int i = 0; i < 100; ++i) {
    if (i) left += ',', right += ',';
    left += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    right += "\"k" + std::to_string(99 - i) + "\":" + std::to_string(99 - i + (i == 0 ? 1 : 0));
  }
  right += R"(,"extra":1)";
  Pair p = read_pair(left + "}", right + "}");
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  EXPECT_THAT(describe_all(result),
              ElementsAre("changed /k99 L/k99>R/k99 99|100", "added /extra ->R/extra -|1"));
}

TEST(ElementKeyTest, KeyTexts) {
  Pair p = read_pair(R"([{"id":"a\"b"},{"id":1.50},{"id":{"x":[1]}},{"n":1},3])", "0");
  const json::Value arr = p.left.root();
  EXPECT_EQ(element_key(arr.at(0), "id"), "a\"b");
  EXPECT_EQ(element_key(arr.at(1), "id"), "1.50");
  EXPECT_EQ(element_key(arr.at(2), "id"), R"({"x":[1]})");
  EXPECT_EQ(element_key(arr.at(3), "id"), std::nullopt);
  EXPECT_EQ(element_key(arr.at(4), "id"), std::nullopt);
}

}  // namespace
}  // namespace dravik
