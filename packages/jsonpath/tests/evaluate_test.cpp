// Evaluation beyond the compliance suite: path text, number semantics, limits, deep documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json/value.h"
#include "json/writer.h"
#include "jsonpath/jsonpath.h"

namespace {

// Paths of every match, as normalized path texts.
std::vector<std::string> paths(const std::string& doc_text, const std::string& query,
                               const jsonpath::EvalOptions& options = {}) {
  // Collects the path_text of each match in result order. Failures are reported with EXPECT, so
  // one call can report a bad document, a bad query and a failed evaluation together.
  auto doc = json::read(doc_text);
  EXPECT_TRUE(doc.ok()) << doc.error();
  auto q = jsonpath::parse(query);
  EXPECT_TRUE(q.ok()) << query << ": " << q.error().message;
  auto nodes = jsonpath::evaluate_nodes(*q, doc->root(), options);
  EXPECT_TRUE(nodes.ok()) << nodes.error();
  std::vector<std::string> out;
  for (std::size_t i = 0; i < nodes->size(); ++i) out.push_back(nodes->path_text(i));
  return out;
}

using Paths = std::vector<std::string>;

TEST(NormalizedPathTest, EscapesNamesAsTheStandardSays) {
  jsonpath::NormalizedPath p = {jsonpath::PathElement::member("a'b\\c"),
                                jsonpath::PathElement::element(3),
                                jsonpath::PathElement::member("\b\f\n\r\t\x01\x1f\"/\xc3\xa9")};
  EXPECT_EQ(jsonpath::normalized_path_text(p),
            "$['a\\'b\\\\c'][3]['\\b\\f\\n\\r\\t\\u0001\\u001f\"/\xc3\xa9']");
  EXPECT_EQ(jsonpath::normalized_path_text({}), "$");
}

TEST(EvaluateTest, PathsNameEveryStep) {
  EXPECT_EQ(paths(R"({"a":[{"b":1},{"b":2}]})", "$.a[*].b"),
            (Paths{"$['a'][0]['b']", "$['a'][1]['b']"}));
  EXPECT_EQ(paths(R"({"x~/y":{"q":1}})", "$..q"), (Paths{"$['x~/y']['q']"}));
  EXPECT_EQ(paths(R"({"a\u0000b":1})", "$.*"), (Paths{"$['a\\u0000b']"}));
  EXPECT_EQ(paths(R"([1,2])", "$"), (Paths{"$"}));
}

// On three elements, $[0,0,-1,0:2] gives 0, 0, then -1 → 2, then the slice's 0 and 1: five nodes,
// with duplicates kept.
TEST(EvaluateTest, KeepsDuplicatesAndOrder) {
  EXPECT_EQ(paths("[10,11,12]", "$[0,0,-1,0:2]"), (Paths{"$[0]", "$[0]", "$[2]", "$[0]", "$[1]"}));
  // Descendants in preorder, each visited node's selection in selector order.
  EXPECT_EQ(paths(R"([[1,[2]],3])", "$..[0]"), (Paths{"$[0]", "$[0][0]", "$[0][1][0]"}));
  // The outer 'a' comes before the nested one because descendants are visited parent first.
  EXPECT_EQ(paths(R"({"a":{"a":1}})", "$..a"), (Paths{"$['a']", "$['a']['a']"}));
}

// 9007199254740993 is 2^53 + 1, which has no exact double, so only exact comparison tells $[0]
// from $[1]. 1e400 exceeds double range, and -0 equals 0.0.
TEST(EvaluateTest, FiltersCompareNumbersExactly) {
  const std::string doc =
      R"([{"n":9007199254740993},{"n":9007199254740992},{"n":1.0},{"n":-0},{"n":1e400},
          {"n":1e-999999999},{"n":18446744073709551615}])";
  EXPECT_EQ(paths(doc, "$[?@.n == 9007199254740993]"), (Paths{"$[0]"}));
  EXPECT_EQ(paths(doc, "$[?@.n == 1]"), (Paths{"$[2]"}));
  EXPECT_EQ(paths(doc, "$[?@.n == 0.0]"), (Paths{"$[3]"}));
  EXPECT_EQ(paths(doc, "$[?@.n > 1e399]"), (Paths{"$[4]"}));
  EXPECT_EQ(paths(doc, "$[?@.n > 0 && @.n < 1e-999999]"), (Paths{"$[5]"}));
  EXPECT_EQ(paths(doc, "$[?@.n == 1.8446744073709551615e19]"), (Paths{"$[6]"}));
}

TEST(EvaluateTest, FunctionsOnValues) {
  const std::string doc =
      R"([{"s":"h\u00e9llo"},{"s":"ab\ncd"},{"s":"x","p":"[xy]"},{"a":[1,2,3]}])";
  EXPECT_EQ(paths(doc, "$[?length(@.s) == 5]"), (Paths{"$[0]", "$[1]"}));  // code points
  EXPECT_EQ(paths(doc, "$[?match(@.s, 'ab.cd')]"), Paths{});               // '.' skips \n
  // In C++ source 'b\\\\ncd' is the JSONPath string 'b\\ncd', which decodes to the regex b\ncd,
  // where \n matches the newline in $[1].
  EXPECT_EQ(paths(doc, "$[?search(@.s, 'b\\\\ncd')]"), Paths{"$[1]"});
  EXPECT_EQ(paths(doc, "$[?match(@.s, @.p)]"), (Paths{"$[2]"}));  // pattern from data
  // An invalid pattern makes match() false for every node instead of failing the evaluation.
  EXPECT_EQ(paths(doc, "$[?match(@.s, '[')]"), Paths{});          // not an I-Regexp
  EXPECT_EQ(paths(doc, "$[?count(@.a[*]) == 3]"), (Paths{"$[3]"}));
  // a[1:2] selects the single node 2, so value() yields 2.
  EXPECT_EQ(paths(doc, "$[?value(@.a[1:2]) == 2]"), (Paths{"$[3]"}));
}

// Equality recurses into arrays and objects. 2.0 equals 2, while a different member value or an
// extra element makes containers unequal.
TEST(EvaluateTest, ComparesContainersDeeply) {
  const std::string doc = R"({"x":{"a":[1,{"b":2.0}]},"items":[{"a":[1,{"b":2}]},{"a":[1,{"b":3}]},
                             {"a":[1,{"b":2},3]}]})";
  EXPECT_EQ(paths(doc, "$.items[?@.a == $.x.a]"), (Paths{"$['items'][0]"}));
  EXPECT_EQ(paths(doc, "$.items[?@ == $.x]"), (Paths{"$['items'][0]"}));
}

// There are 127 nested arrays, and $..* matches each one below the root: 126. The filter keeps
// children that have descendants of their own, which drops the innermost empty array, leaving 125.
TEST(EvaluateTest, DeepDocumentsNeedNoRecursion) {
  std::string doc;
  for (int i = 0; i < 127; ++i) doc += "[";
  for (int i = 0; i < 127; ++i) doc += "]";
  auto all = paths(doc, "$..*");
  EXPECT_EQ(all.size(), 126u);
  EXPECT_EQ(paths(doc, "$..[?@..*]").size(), 125u);
}

// Objects keyed k'\n alternate with arrays for 200 levels, so max_depth is raised to 300 to read
// it. Below the root there are 199 containers plus the leaf 1, giving 200 nodes, and the leaf's
// path has 200 steps. The key's quote and newline appear escaped in the path text.
TEST(EvaluateTest, PathTextAgreesWithPathAtAnyDepth) {
  std::string doc;
  for (int i = 0; i < 200; ++i) doc += i % 2 ? "[" : "{\"k'\\n\":";
  doc += "1";
  for (int i = 200; i-- > 0;) doc += i % 2 ? "]" : "}";
  json::ReadOptions deep;
  deep.max_depth = 300;
  auto d = json::read(doc, deep);
  ASSERT_TRUE(d.ok()) << d.error();
  auto q = jsonpath::parse("$..*");
  auto nodes = jsonpath::evaluate_nodes(*q, d->root());
  ASSERT_TRUE(nodes.ok());
  ASSERT_EQ(nodes->size(), 200u);
  for (std::size_t i = 0; i < nodes->size(); ++i)
    ASSERT_EQ(nodes->path_text(i), jsonpath::normalized_path_text(nodes->path(i)));
  EXPECT_EQ(nodes->path(199).size(), 200u);
  EXPECT_EQ(nodes->path_text(1), "$['k\\'\\n'][0]");
}

// The document has 200 records of five containers and five numbers, and the three chained
// descendant segments multiply the matches. Each limit trips its own error, while the defaults let
// the same query succeed.
TEST(EvaluateTest, LimitsFailWithClearErrors) {
  std::string doc = "[";
  for (int i = 0; i < 200; ++i) doc += std::string(i ? "," : "") + "[[1,2],[3,4],{\"a\":5}]";
  doc += "]";
  auto d = json::read(doc);
  ASSERT_TRUE(d.ok());
  auto q = jsonpath::parse("$..*..*..*");
  ASSERT_TRUE(q.ok());

  jsonpath::EvalOptions few_nodes;
  few_nodes.max_nodes = 1000;
  auto r = jsonpath::evaluate_nodes(*q, d->root(), few_nodes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), jsonpath::kResultTooLarge);

  jsonpath::EvalOptions little_work;
  little_work.max_work = 1000;
  r = jsonpath::evaluate_nodes(*q, d->root(), little_work);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), jsonpath::kTooMuchWork);

  // Filters count their inner work too.
  auto f = jsonpath::parse("$[?count(@..*) > 0 && count($..*) > 0]");
  ASSERT_TRUE(f.ok());
  r = jsonpath::evaluate_nodes(*f, d->root(), little_work);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), jsonpath::kTooMuchWork);

  EXPECT_TRUE(jsonpath::evaluate_nodes(*q, d->root()).ok());
}

// $..id yields exactly 3000 matches, equal to max_nodes, and succeeds. $..[0] yields $[0] plus
// each record's t[0], 3001 matches, one over.
TEST(EvaluateTest, NodeLimitBoundsTheResultNotTheWalk) {
  // 3000 records of three containers each: the walk passes 9001 containers.
  std::string doc = "[";
  for (int i = 0; i < 3000; ++i)
    doc += std::string(i ? "," : "") + "{\"u\":{\"id\":" + std::to_string(i) + "},\"t\":[1]}";
  doc += "]";
  auto d = json::read(doc);
  ASSERT_TRUE(d.ok());
  jsonpath::EvalOptions options;
  options.max_nodes = 3000;
  auto nodes = jsonpath::evaluate_nodes(*jsonpath::parse("$..id"), d->root(), options);
  ASSERT_TRUE(nodes.ok()) << nodes.error();
  ASSERT_EQ(nodes->size(), 3000u);
  EXPECT_EQ(nodes->path_text(2999), "$[2999]['u']['id']");
  EXPECT_EQ(nodes->value(2999).number_text(), "2999");

  auto over = jsonpath::evaluate_nodes(*jsonpath::parse("$..[0]"), d->root(), options);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), jsonpath::kResultTooLarge);

  // Nodes only counted are still part of the result.
  options.max_kept = 10;
  over = jsonpath::evaluate_nodes(*jsonpath::parse("$..[0]"), d->root(), options);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), jsonpath::kResultTooLarge);
}

// Each record {"k":[i]} gives three matches: the record, its k array and the number inside.
// 100,000 × 3 = 300,000.
TEST(EvaluateTest, LargeResultsKeepEveryPath) {
  // 300,000 matches: the result's paths span many storage blocks.
  std::string doc = "[";
  for (int i = 0; i < 100'000; ++i)
    doc += std::string(i ? "," : "") + "{\"k\":[" + std::to_string(i) + "]}";
  doc += "]";
  auto d = json::read(doc);
  ASSERT_TRUE(d.ok());
  auto nodes = jsonpath::evaluate_nodes(*jsonpath::parse("$..*"), d->root());
  ASSERT_TRUE(nodes.ok()) << nodes.error();
  ASSERT_EQ(nodes->size(), 300'000u);
  // Breadth first at the top ($[i] for every i), then each record's member and element.
  for (std::size_t i : {0u, 65'535u, 65'536u, 99'999u}) {
    EXPECT_EQ(nodes->path_text(i), "$[" + std::to_string(i) + "]");
  }
  for (std::size_t r : {0u, 21'845u, 21'846u, 65'535u, 99'999u}) {
    // After the 100,000 top-level records, each record r contributes k and then k[0], so its k
    // lands at 100,000 + 2r.
    const std::size_t at = 100'000 + 2 * r;
    EXPECT_EQ(nodes->path_text(at), "$[" + std::to_string(r) + "]['k']");
    EXPECT_EQ(nodes->path_text(at + 1), "$[" + std::to_string(r) + "]['k'][0]");
    EXPECT_EQ(nodes->value(at + 1).number_text(), std::to_string(r));
  }
}

// $['d'][1]['id'] is a match that also contains a match. Within one node, multiple names are
// returned in selector order, so 'x' comes before 'id' in c.
TEST(EvaluateTest, DescendantMatchesKeepTheirPathsAcrossTheWalk) {
  // Matches at several depths, after siblings without any, and in containers that are
  // themselves matched.
  auto d = json::read(
      R"({"id":0,"a":{"b":[{"id":1},{"c":{"x":[],"id":2}},[]],"id":3},"d":[{"e":{}},{"id":{"id":4}}]})");
  ASSERT_TRUE(d.ok());
  struct Case {
    const char* query;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"$..id",
       {"$['id']", "$['a']['id']", "$['a']['b'][0]['id']", "$['a']['b'][1]['c']['id']",
        "$['d'][1]['id']", "$['d'][1]['id']['id']"}},
      {"$.a..[0]", {"$['a']['b'][0]"}},
      {"$..d..id", {"$['d'][1]['id']", "$['d'][1]['id']['id']"}},
      {"$..['x','id']",
       {"$['id']", "$['a']['id']", "$['a']['b'][0]['id']", "$['a']['b'][1]['c']['x']",
        "$['a']['b'][1]['c']['id']", "$['d'][1]['id']", "$['d'][1]['id']['id']"}},
  };
  for (const Case& c : cases) {
    auto q = jsonpath::parse(c.query);
    ASSERT_TRUE(q.ok()) << c.query;
    auto nodes = jsonpath::evaluate_nodes(*q, d->root());
    ASSERT_TRUE(nodes.ok()) << c.query;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < nodes->size(); ++i) paths.push_back(nodes->path_text(i));
    EXPECT_EQ(paths, c.paths) << c.query;
  }
}

// For each query, every max_kept from 0 to size + 1 is tried. The kept nodes must be the first
// ones of the full result, and count() must always report the full total. size + 1 checks that a
// limit beyond the result is capped.
TEST(EvaluateTest, KeptNodesAreTheFirstOfTheWholeResult) {
  // Matches at several depths, whole containers matched by a wildcard walk (whose children's
  // entries are reused), and segments after a descendant one.
  auto d = json::read(
      R"({"id":0,"a":{"b":[{"id":1},{"c":{"x":[],"id":2}},[]],"id":3},"d":[{"e":{}},{"id":{"id":4}}]})");
  ASSERT_TRUE(d.ok());
  for (const char* query :
       {"$..id", "$..*", "$..[0]", "$.a..*", "$..b[*]", "$..*.id", "$.*", "$"}) {
    auto q = jsonpath::parse(query);
    ASSERT_TRUE(q.ok()) << query;
    auto all = jsonpath::evaluate_nodes(*q, d->root());
    ASSERT_TRUE(all.ok()) << query;
    // With no max_kept, every counted node is kept.
    ASSERT_EQ(all->count(), all->size()) << query;
    for (std::size_t keep = 0; keep <= all->size() + 1; ++keep) {
      jsonpath::EvalOptions options;
      options.max_kept = keep;
      auto some = jsonpath::evaluate_nodes(*q, d->root(), options);
      ASSERT_TRUE(some.ok()) << query;
      EXPECT_EQ(some->count(), all->count()) << query << " keeping " << keep;
      ASSERT_EQ(some->size(), std::min(keep, all->size())) << query << " keeping " << keep;
      for (std::size_t i = 0; i < some->size(); ++i) {
        EXPECT_EQ(some->path_text(i), all->path_text(i)) << query << " keeping " << keep;
        EXPECT_EQ(some->value(i), all->value(i)) << query << " keeping " << keep;
      }
    }
  }
}

// Fifty strings of 200 a's end in b, so the whole-string match of (a|aa)* fails only after heavy
// backtracking. That work exceeds max_work = 1,000,000 and the evaluation fails instead of
// reporting no match.
TEST(EvaluateTest, RunawayRegexesCountAsWork) {
  std::string doc = "[";
  for (int i = 0; i < 50; ++i)
    doc += std::string(i ? "," : "") + "\"" + std::string(200, 'a') + "b\"";
  doc += "]";
  auto d = json::read(doc);
  ASSERT_TRUE(d.ok());
  auto q = jsonpath::parse("$[?match(@, '(a|aa)*')]");
  jsonpath::EvalOptions options;
  options.max_work = 1'000'000;
  auto r = jsonpath::evaluate_nodes(*q, d->root(), options);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), jsonpath::kTooMuchWork);
}

// evaluate() returns value and path pairs, where evaluate_nodes returns a nodelist.
TEST(EvaluateTest, VectorFormCarriesValuesAndPaths) {
  auto d = json::read(R"({"a":{"b":[true,"x"]}})");
  ASSERT_TRUE(d.ok());
  auto q = jsonpath::parse("$.a.b[1]");
  auto matches = jsonpath::evaluate(*q, d->root());
  ASSERT_TRUE(matches.ok());
  ASSERT_EQ(matches->size(), 1u);
  EXPECT_EQ((*matches)[0].value.as_string(), "x");
  EXPECT_EQ((*matches)[0].path, (jsonpath::NormalizedPath{jsonpath::PathElement::member("a"),
                                                          jsonpath::PathElement::member("b"),
                                                          jsonpath::PathElement::element(1)}));
}

// A copy of the parsed query is used on two documents. The array has 2 and 3 above 1, and the
// object has only 5, so the expected size is 2u minus 1 when the text starts with '{'.
TEST(EvaluateTest, QueryIsReusableAcrossDocuments) {
  auto q = jsonpath::parse("$[?@ > 1]");
  ASSERT_TRUE(q.ok());
  jsonpath::Query copy = *q;
  for (const char* text : {"[1,2,3]", "{\"a\":5,\"b\":0}"}) {
    auto d = json::read(text);
    auto r = jsonpath::evaluate_nodes(copy, d->root());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), 2u - (text[0] == '{'));
  }
}

}  // namespace
