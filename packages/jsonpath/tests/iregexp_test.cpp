// I-Regexp checking, mapping to PCRE2, and matching semantics.
#include <gtest/gtest.h>

#include <string>

#include "../src/iregexp.h"

namespace {

using jsonpath::detail::iregexp_to_pcre;
using jsonpath::detail::Matcher;
using jsonpath::detail::Regex;

// Each pattern lies outside the I-Regexp grammar: unbalanced brackets, stacked or lazy
// quantifiers, {,n}, multi-character escapes such as \d, \x41 and \b, malformed \p, non-capturing
// groups, empty classes and chained ranges.
TEST(IRegexpTest, RefusesWhatTheGrammarDoesNot) {
  for (const char* p :
       {"(",          ")",     "a)",  "*a",  "a**", "a{2}?", "a{,3}",   "a{2",     "[",     "[]",
        "[^]",        "[a",    "\\",  "\\d", "\\w", "\\s",   "\\b",     "\\p{Xx}", "\\p{L", "\\pL",
        "[a-\\p{L}]", "(?:a)", "a|*", "{",   "}",   "]",     "[a-b-c]", "\\x41"}) {
    EXPECT_FALSE(iregexp_to_pcre(p, true).has_value()) << p;
  }
}

// Empty patterns and empty alternatives are accepted. Inside a class, a leading or trailing '-'
// and escaped brackets are literal.
TEST(IRegexpTest, AcceptsTheGrammar) {
  for (const char* p : {"",          "a",       "a|",         "(a|b)*c+d?",
                        "a{2}",      "a{2,}",   "a{2,5}",     "[abc]",
                        "[^a-z]",    "[-a]",    "[a-]",       "[\\-\\]\\[]",
                        "\\p{L}",    "\\P{Lu}", "[\\p{Nd}x]", "\\.\\*\\n\\t\\r\\\\",
                        "\xc3\xa9+", "a,b-c",   "^a$",        "[$^]"}) {
    EXPECT_TRUE(iregexp_to_pcre(p, true).has_value()) << p;
  }
}

TEST(IRegexpTest, MapsDotAndAnchors) {
  // '.' becomes [^\n\r]. With the second argument true, the pattern is wrapped in \A(?:...)\z to
  // match the whole subject, and false wraps it only in (?:...). Capturing groups become (?:...).
  EXPECT_EQ(*iregexp_to_pcre("a.b", true), "\\A(?:a[^\\n\\r]b)\\z");
  EXPECT_EQ(*iregexp_to_pcre("(a)", false), "(?:(?:a))");
}

struct MatchCase {
  std::string pattern;
  bool whole;
  std::string subject;
  bool expected;
};

class RegexMatchTest : public testing::TestWithParam<MatchCase> {};

// compile() returns null for a refused pattern, so that is asserted before matching.
TEST_P(RegexMatchTest, Matches) {
  const MatchCase& c = GetParam();
  auto regex = Regex::compile(c.pattern, c.whole);
  ASSERT_TRUE(regex) << c.pattern;
  Matcher m;
  EXPECT_EQ(regex->matches(c.subject, m), c.expected) << c.pattern << " on " << c.subject;
}

// Whole matching forces "a|ab" to try the second branch on "ab", and makes "b" fail on "abc",
// where an unanchored search finds it. "a$" does not match "a\n", and "^b" does not match inside
// "ab".
INSTANTIATE_TEST_SUITE_P(
    Semantics, RegexMatchTest,
    testing::Values(MatchCase{"a.c", true, "abc", true}, MatchCase{"a.c", true, "a\nc", false},
                    MatchCase{"a.c", true, "a\rc", false}, MatchCase{"b", true, "abc", false},
                    MatchCase{"b", false, "abc", true}, MatchCase{"a|ab", true, "ab", true},
                    // one code point, not one byte
                    MatchCase{".", true, "\xc3\xa9", true},
                    MatchCase{"\\p{Lu}+", true, "\xc3\x89T\xc3\x89", true},
                    MatchCase{"\\p{Lu}", true, "e", false}, MatchCase{"[^a]", true, "\n", true},
                    MatchCase{"a$", false, "a\n", false}, MatchCase{"^b", false, "ab", false},
                    MatchCase{"x{2,3}", true, "xxxx", false},
                    MatchCase{"[+*?]+", true, "+*?", true}));

// hit_limit tells a match stopped by the limit apart from a genuine non-match, since both return
// false.
TEST(RegexTest, RunawayPatternsStopAtTheLimit) {
  // Exponential backtracking: the match limit ends it, the answer is "no match".
  auto regex = Regex::compile("(a|aa)*", true);
  ASSERT_TRUE(regex);
  Matcher m;
  bool hit_limit = false;
  EXPECT_FALSE(regex->matches(std::string(5000, 'a') + "b", m, &hit_limit));
  EXPECT_TRUE(hit_limit);
}

// A repeat count this large makes compile() return null.
TEST(RegexTest, HugeRepeatCountIsRefused) {
  EXPECT_EQ(Regex::compile("a{1000000}", true), nullptr);
}

// "\xff" is not valid UTF-8, so even ".*" does not match it.
TEST(RegexTest, InvalidUtf8SubjectDoesNotMatch) {
  auto regex = Regex::compile(".*", true);
  Matcher m;
  EXPECT_FALSE(regex->matches("\xff", m));
}

}  // namespace
