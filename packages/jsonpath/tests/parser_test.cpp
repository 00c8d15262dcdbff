// Parse failures: where parsing stops and why; nesting bounds.
#include <gtest/gtest.h>

#include <string>

#include "jsonpath/jsonpath.h"

namespace {

// One query that must fail, with the zero-based byte offset where parsing stops and the exact
// message; for "$['a\x01']" the offset is 4, the control byte after "$['a".
struct ErrorCase {
  std::string query;
  std::size_t position;
  std::string message;
};

class ParseErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, StopsAtPositionWithDescription) {
  // GetParam() returns a reference to the instance's ErrorCase, so copying it is not needed.
  const ErrorCase& c = GetParam();
  auto q = jsonpath::parse(c.query);
  // ASSERT rather than EXPECT, so the test stops before error() is read from a result that parsed.
  ASSERT_FALSE(q.ok()) << c.query;
  EXPECT_EQ(q.error().position, c.position) << c.query;
  EXPECT_EQ(q.error().message, c.message) << c.query;
}

// The offsets tell apart where each check looks: "$[01]" stops at 3, on the digit after the
// leading zero, while "$[-0]" and the out-of-range integer stop at 2, the start of the number. "$
// " fails at 1 on trailing whitespace, yet "$ .a" in the accepted list parses, so blanks are
// allowed only before a segment.
INSTANTIATE_TEST_SUITE_P(
    Errors, ParseErrorTest,
    testing::Values(
        ErrorCase{"", 0, "query must start with '$'"},
        ErrorCase{"a.b", 0, "query must start with '$'"},
        ErrorCase{" $", 0, "query must start with '$'"},
        ErrorCase{"$ ", 1, "unexpected whitespace at the end"},
        ErrorCase{"$.a)", 3, "unexpected character"},
        ErrorCase{"$.a  b", 5, "unexpected character"}, ErrorCase{"$[0", 3, "expected ']'"},
        ErrorCase{"$[0 1]", 4, "expected ',' or ']'"},
        ErrorCase{"$.", 2, "expected member name or '*' after '.'"},
        ErrorCase{"$..", 3, "expected member name, '*' or '[' after '..'"},
        ErrorCase{"$[01]", 3, "leading zeros are not allowed"},
        ErrorCase{"$[-0]", 2, "-0 is not an integer"},
        ErrorCase{"$[9007199254740992]", 2, "integer out of range"},
        ErrorCase{"$['abc", 2, "unterminated string"}, ErrorCase{"$['a\\x']", 4, "invalid escape"},
        ErrorCase{"$['\\uD800']", 3, "unpaired surrogate"},
        ErrorCase{"$['a\x01']", 4, "control character in string"},
        ErrorCase{"$[?@.a=1]", 6, "expected '=='"}, ErrorCase{"$[?foo(@)]", 3, "unknown function"},
        ErrorCase{"$[?length(@)]", 3, "function result must be compared"},
        ErrorCase{"$[?match(@, 'a') == true]", 3, "function result cannot be compared"},
        ErrorCase{"$[?@.* == 1]", 3, "non-singular query in comparison"},
        ErrorCase{"$[?1]", 3, "literal must be compared"},
        ErrorCase{"$[?length(@, 1) == 1]", 3, "length() takes 1 argument"},
        ErrorCase{"$[?count(1) == 1]", 9, "argument of count() must be a query"},
        ErrorCase{"$[?length(@.*) == 1]", 10, "non-singular query as argument of length()"},
        ErrorCase{"$[?!@.a == 1]", 8, "a negated test cannot be compared"},
        ErrorCase{"$[?count (@) == 1]", 8, "expected '(' after function name"},
        ErrorCase{"$[?(@.a]", 7, "expected ')'"},
        ErrorCase{"$[?@.a == ]", 10, "expected a value, query or function"}));

// Each entry is one form of the grammar that must parse.
TEST(ParseTest, AcceptsTheWholeGrammar) {
  for (const char* q : {
           "$",
           "$.a",
           "$['a','b']",
           "$[\"a\\\"\"]",
           "$.*",
           "$..*",
           "$..a",
           "$..[0]",
           "$[1:3]",
           "$[::-1]",
           "$[-1:]",
           "$[ 1 : 2 : 3 ]",
           "$[?@.a]",
           "$[?!@.a]",
           "$[?@.a && @.b || !(@.c)]",
           "$[?@.a == 1.5e+3]",
           "$[?@.a < -0]",
           "$[?length(@.a) > 2]",
           "$[?count(@..*) >= 2]",
           "$[?match(@.a, 'a.*')]",
           "$[?search(@.a, $.p)]",
           "$[?value(@..x) == null]",
           "$[?@.a == $.b[0]]",
           "$.\xc3\xa9t\xc3\xa9",
           "$[?@[?@.x]]",
           "$\t.a\n[0]",
           "$ .a",
       }) {
    auto r = jsonpath::parse(q);
    // The conditional keeps error() from being called on a result that parsed, while a failure
    // still prints its message next to the query.
    EXPECT_TRUE(r.ok()) << q << ": " << (r.ok() ? "" : r.error().message);
  }
}

TEST(ParseTest, BoundsNesting) {
  // Parentheses, filters and function calls all count against one depth.
  auto nested = [](int n, const std::string& open, const std::string& mid,
                   const std::string& close) {
    // Builds "$[?" + n openers + mid + n closers + "]"; for n = 2 with parentheses this gives
    // "$[?((@.a))]".
    std::string q = "$[?";
    for (int i = 0; i < n; ++i) q += open;
    q += mid;
    for (int i = 0; i < n; ++i) q += close;
    return q + "]";
  };
  // 100 levels must parse and 200 must not, so the depth limit lies between the two.
  EXPECT_TRUE(jsonpath::parse(nested(100, "(", "@.a", ")")).ok());
  auto deep = jsonpath::parse(nested(200, "(", "@.a", ")"));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "query nested too deeply");

  std::string filters = "$";
  // The filters never close, yet the expected message is the depth error, so the limit must be
  // reported before the parser reaches the end of the text.
  for (int i = 0; i < 100000; ++i) filters += "[?@";
  auto f = jsonpath::parse(filters);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().message, "query nested too deeply");

  std::string calls = "$[?";
  for (int i = 0; i < 100000; ++i) calls += "length(";
  // Only the failure is checked here, not its message.
  EXPECT_FALSE(jsonpath::parse(calls).ok());
}

// The -> dereferences assume each query parses; indexes and names keep a query singular, even a
// negative index.
TEST(ParseTest, SingularQueries) {
  EXPECT_TRUE(jsonpath::parse("$")->is_singular());
  EXPECT_TRUE(jsonpath::parse("$.a[0]['b'][-1]")->is_singular());
  EXPECT_FALSE(jsonpath::parse("$.a[0,1]")->is_singular());
  EXPECT_FALSE(jsonpath::parse("$..a")->is_singular());
  // A slice is non-singular even when it can select only one element, as "$[0:1]" does.
  EXPECT_FALSE(jsonpath::parse("$[0:1]")->is_singular());
}

}  // namespace
