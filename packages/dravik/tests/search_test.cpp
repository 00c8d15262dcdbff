// Text search: a table of queries and their hits, and the bounds of a search.
#include "dravik/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "dravik/index.h"

namespace dravik {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Scans the text and, when it does not scan, fails the current test with the scanner's message
// without stopping it, then returns an empty index so the caller can still run.
DocumentIndex scan(std::string_view text) {
  ScanResult scanned = scan_document(text);
  EXPECT_TRUE(scanned.ok()) << (scanned.ok() ? "" : scanned.error().message);
  return scanned.ok() ? std::move(scanned).value() : DocumentIndex{};
}

// Sets a case-sensitive search of both keys and values with a limit of 100, which is more than any
// text here has hits, so no case below is cut short.
SearchOptions plain(std::string query) {
  SearchOptions o;
  o.query = std::move(query);
  o.in_keys = true;
  o.in_values = true;
  o.case_sensitive = true;
  o.limit = 100;
  return o;
}

SearchOptions ignoring_case(std::string query) {
  SearchOptions o = plain(std::move(query));
  o.case_sensitive = false;
  return o;
}

SearchOptions pattern(std::string query) {
  SearchOptions o = plain(std::move(query));
  o.regex = true;
  return o;
}

SearchOptions with_exact(SearchOptions o) {
  o.exact = true;
  return o;
}

// Each hit as "path:kind".
std::vector<std::string> hits_of(std::string_view text, const SearchOptions& options) {
  // Each call scans its own text, so every table case stands alone.
  const DocumentIndex index = scan(text);
  support::Result<SearchResult> result = search_nodes(index, text, options);
  // A failed search fails the test and gives an empty list, so the caller's comparison then shows
  // the hits that were expected.
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  std::vector<std::string> out;
  if (!result.ok()) return out;
  for (const SearchHit& hit : result->hits) {
    out.push_back(hit.path + ":" + std::string(match_kind_name(hit.match_kind)));
  }
  return out;
}

// PrintTo prints only the name, so a failing case is reported by name and not by dumping its whole
// text and options.
struct SearchCase {
  std::string name;
  std::string text;
  SearchOptions options;
  std::vector<std::string> hits;
  friend void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }
};

class SearchCaseTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchCaseTest, Hits) {
  EXPECT_EQ(hits_of(GetParam().text, GetParam().options), GetParam().hits);
}

// The words differ in one way each. "alphabet" contains "alpha". "ALPHA" differs only in case.
// 1.50 and 1.5 are the same number written two ways. true is a literal while "true" is a string.
const char kWords[] = R"({"alpha":"Beta","gamma":["alphabet","ALPHA"],"n":1.50,"m":1.5,"t":true,)"
                      R"("s":"true","z":null})";

// The last argument names each generated test after its case, so every name must be unique and a
// valid test name.
INSTANTIATE_TEST_SUITE_P(
    Search, SearchCaseTest,
    ::testing::ValuesIn(std::vector<SearchCase>{
        {"PlainContains", kWords, plain("alpha"), {"$.alpha:key", "$.gamma[0]:value"}},
        {"PlainExact", kWords, with_exact(plain("alpha")), {"$.alpha:key"}},
        {"IgnoringCase",
         kWords,
         ignoring_case("ALPHA"),
         {"$.alpha:key", "$.gamma[0]:value", "$.gamma[1]:value"}},
        {"IgnoringCaseExact",
         kWords,
         with_exact(ignoring_case("Alpha")),
         {"$.alpha:key", "$.gamma[1]:value"}},
        {"NumbersAsWritten", kWords, with_exact(plain("1.50")), {"$.n:value"}},
        {"LiteralsAsText", kWords, plain("true"), {"$.t:value", "$.s:value"}},
        {"NullAsText", kWords, plain("null"), {"$.z:value"}},
        {"OnlyKeys",
         kWords,
         [] {
           // "Beta" contains "a" as well, so with values off only the keys alpha and gamma are
           // hit.
           SearchOptions o = plain("a");
           o.in_values = false;
           return o;
         }(),
         {"$.alpha:key", "$.gamma:key"}},
        {"NeitherKeysNorValues",
         kWords,
         [] {
           // Searching neither keys nor values is not an error; it simply finds nothing.
           SearchOptions o = plain("a");
           o.in_keys = o.in_values = false;
           return o;
         }(),
         {}},
        {"EscapedKeyLetter", R"({"\u0041bc":1})", plain("Abc"), {"$.Abc:key"}},
        {"KeyAndValueBothMatch",
         R"({"x":{"key":"a key"}})",
         plain("key"),
         {"$.x.key:key", "$.x.key:value"}},
        {"NonAsciiIgnoringCase",
         R"({"\u00e4":"\u00c4rger","x":"AE"})",
         ignoring_case("\u00c4"),
         {"$['\u00e4']:key", "$['\u00e4']:value"}},
        {"FinalSigma",
         R"(["οδος","ΟΔΟΣ","οδοσ"])",
         with_exact(ignoring_case("ΟΔΟΣ")),
         {"$[0]:value", "$[1]:value"}},
        {"InvalidUtf8MatchesAsReplacement",
         "{\"\xFF\":\"a\xFE\"}",
         with_exact(plain("\uFFFD")),
         {"$['\uFFFD']:key", "$['\uFFFD']:value"}},
        {"RegexIsUnanchored",
         R"(["a","bab","b"])",
         with_exact(pattern("a")),
         {"$[0]:value", "$[1]:value"}},
        {"RegexAnchors", R"(["a","bab","b"])", pattern("^a$"), {"$[0]:value"}},
        {"RegexDollarOnlyAtTheEnd", R"(["a\n","a"])", pattern("a$"), {"$[1]:value"}},
        {"RegexDotSkipsLineFeed", R"(["a\nb","a-b"])", pattern("a.b"), {"$[1]:value"}},
        {"RegexIgnoringCase",
         R"(["\u00e4B","ab"])",
         [] {
           SearchOptions o = pattern("\u00c4b");
           o.case_sensitive = false;
           return o;
         }(),
         {"$[0]:value"}},
        {"RegexUnicodeClasses",
         R"(["\u00e9t\u00e9","12"])",
         pattern("^\\w+$"),
         {"$[0]:value", "$[1]:value"}},
    }),
    [](const auto& info) { return info.param.name; });

// The document holds an empty string value, yet an empty query, plain or regex, gives no hits and
// is never marked truncated.
TEST(SearchTest, EmptyQueryFindsNothingAndNeverFails) {
  const std::string text = R"({"a":""})";
  const DocumentIndex index = scan(text);
  for (const bool regex : {false, true}) {
    SearchOptions o = plain("");
    o.regex = regex;
    support::Result<SearchResult> result = search_nodes(index, text, o);
    ASSERT_TRUE(result.ok());
    EXPECT_THAT(result->hits, IsEmpty());
    EXPECT_FALSE(result->truncated);
  }
}

// "(a" leaves a group open, so the search fails instead of returning no hits.
TEST(SearchTest, InvalidPattern) {
  const std::string text = "[1]";
  const DocumentIndex index = scan(text);
  support::Result<SearchResult> result = search_nodes(index, text, pattern("(a"));
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error(), StartsWith("invalid regular expression: "));
}

TEST(SearchTest, HitFields) {
  const std::string text = "{\n  \"name\":\n    \"a long name\",\n  \"list\": [1, 2]\n}";
  const DocumentIndex index = scan(text);
  support::Result<SearchResult> result = search_nodes(index, text, plain("name"));
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->hits.size(), 2u);
  const SearchHit expected_key{1, "$.name",      "/name", NodeKind::string, "\"a long name\"",
                               3, MatchKind::key};
  EXPECT_EQ(result->hits[0], expected_key);
  EXPECT_EQ(result->hits[1].match_kind, MatchKind::value);
  EXPECT_EQ(result->hits[1].line, 3u);

  // The key "list" names an array, so the preview counts its items instead of quoting its text.
  result = search_nodes(index, text, plain("list"));
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->hits.size(), 1u);
  EXPECT_EQ(result->hits[0].value_type, NodeKind::array);
  EXPECT_EQ(result->hits[0].preview, "[ 2 items ]");
}

struct LimitCase {
  std::string text;
  std::uint64_t limit;
  std::size_t hits;
  bool truncated;
};

// truncated means a hit existed past the limit. With limit 0, ["x"] has one hit due and so is
// truncated, while [1] has none and so is not.
TEST(SearchTest, Limit) {
  for (const LimitCase& c : std::vector<LimitCase>{
           {R"(["x","x"])", 2, 2, false},
           {R"(["x","x","x"])", 2, 2, true},
           {R"(["x"])", 0, 0, true},
           {R"({"x":"x"})", 1, 1, true},  // the key hit fills the list; the value hit is due
           {R"([1])", 0, 0, false},
       }) {
    const DocumentIndex index = scan(c.text);
    SearchOptions o = plain("x");
    o.limit = c.limit;
    support::Result<SearchResult> result = search_nodes(index, c.text, o);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->hits.size(), c.hits) << c.text;
    EXPECT_EQ(result->truncated, c.truncated) << c.text;
  }
}

// Nodes are numbered root object 0, first leaf 1, object "y" 2 and its leaf 3. A root equal to the
// node count (4), or any larger value, searches the whole document.
TEST(SearchTest, SubtreeRoot) {
  const std::string text = R"({"x":"x","y":{"x":"x"}})";
  SearchOptions o = plain("x");
  o.subtree_root = 1;  // the leaf "x": its key and its value
  EXPECT_THAT(hits_of(text, o), ElementsAre("$.x:key", "$.x:value"));
  o.subtree_root = 2;
  EXPECT_THAT(hits_of(text, o), ElementsAre("$.y.x:key", "$.y.x:value"));
  o.subtree_root = 4;  // the node count: the whole document
  EXPECT_EQ(hits_of(text, o).size(), 4u);
  o.subtree_root = 0xFFFFFFFFu;
  EXPECT_EQ(hits_of(text, o).size(), 4u);
}

// Each pattern runs out of a regex bound on a long value. The error must be exactly that bound's
// message, not a wrong answer or a crash.
TEST(SearchTest, RunawayPatternsEndWithAnError) {
  struct Case {
    std::string value;
    std::string pattern;
    std::string_view error;
  };
  for (const Case& c : std::vector<Case>{
           {std::string(5000, 'a') + "!", "(a+)+$", kRegexMatchLimit},  // exponential backtracking
           {std::string(1 << 20, 'a'), "(a|b)*c", kRegexDepthLimit},    // one frame per character
       }) {
    // The value is placed in a two-element array after a short string, so the long string is the
    // array's second element.
    const std::string text = "[\"x\",\"" + c.value + "\"]";
    const DocumentIndex index = scan(text);
    support::Result<SearchResult> result = search_nodes(index, text, pattern(c.pattern));
    ASSERT_FALSE(result.ok()) << c.pattern;
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(LowercaseTest, FullMappingAndFinalSigma) {
  EXPECT_EQ(lowercase_full("ABC xyz"), "abc xyz");
  EXPECT_EQ(lowercase_full("\u00c4\u00d6"), "\u00e4\u00f6");
  EXPECT_EQ(lowercase_full("\u0130"), "i\u0307");  // one character becomes two
  EXPECT_EQ(lowercase_full("ΟΔΟΣ ΣΑ"), "οδος σα");
  EXPECT_EQ(lowercase_full(""), "");
}

// Ignoring case, the matcher compares an ASCII needle with the text's bytes folded one at a time
// unless the text holds a character that lowers into ASCII; either way it must answer what
// lowering the whole text answers.
TEST(MatcherTest, IgnoringCaseAnswersAsTheLowerCasedText) {
  // The pieces mix ASCII with characters whose lower case changes length or is ASCII, such as
  // U+0130 and KELVIN SIGN. Both are traps for byte-by-byte folding.
  constexpr std::array<std::string_view, 22> kPieces = {
      "a",      "A",      "k",      "K",       "i",      "I",         "s",      "S",
      "ab",     " ",      "\u0130", "\u212a",  "\u00df", "\u1e9e",    "\u03a3", "\u03c3",
      "\u03c2", "\u00c4", "\u00e4", "i\u0307", "\u4e2d", "\U0001F600"};
  // A fixed seed makes any failure repeat exactly.
  std::mt19937 rng(1104);
  auto piece = [&] { return kPieces[std::uniform_int_distribution<std::size_t>(0, 21)(rng)]; };
  auto text_of = [&](std::size_t max_pieces) {
    std::string out;
    for (std::size_t n = std::uniform_int_distribution<std::size_t>(0, max_pieces)(rng); n > 0;
         --n) {
      out += piece();
    }
    return out;
  };
  std::size_t matches = 0;
  for (int round = 0; round < 4000; ++round) {
    SearchOptions o = ignoring_case(text_of(3));
    // Empty queries are skipped, since they find nothing by rule and would only test that rule.
    if (o.query.empty()) continue;
    o.exact = round % 4 == 0;
    support::Result<Matcher> matcher = Matcher::create(o);
    ASSERT_TRUE(matcher.ok());
    // The expected answer always comes from full lower-casing of both sides, never from the
    // matcher's shortcut.
    const std::string needle = lowercase_full(o.query);
    for (int t = 0; t < 8; ++t) {
      // In exact rounds the first text is the query itself, so exact searches get real matches and
      // not only random misses.
      const std::string text = o.exact && t == 0 ? o.query : text_of(8);
      const std::string lower = lowercase_full(text);
      const bool expected = o.exact ? lower == needle : lower.find(needle) != std::string::npos;
      support::Result<bool> got = matcher->test(text);
      ASSERT_TRUE(got.ok());
      ASSERT_EQ(*got, expected) << "query \"" << o.query << "\" text \"" << text << "\"";
      matches += expected ? 1 : 0;
    }
  }
  // Random texts seldom contain the query, so this floor keeps the test from passing on misses
  // alone.
  EXPECT_GT(matches, 2000u);
}

}  // namespace
}  // namespace dravik
