// JSONPath queries over a document and the nodes their matches name.
#include "dravik/query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravik {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// A document as the query command holds it: text, node table and in-memory value.
struct Doc {
  // Builds both forms the query needs from the same text: the scanned node table and the in-memory
  // value. A failure in either becomes a test failure, and the member stays default-constructed.
  explicit Doc(std::string t) : text(std::move(t)) {
    ScanResult scanned = scan_document(text);
    EXPECT_TRUE(scanned.ok());
    if (scanned.ok()) index = std::move(scanned).value();
    support::Result<json::Document> v = parse_value_for_query(text);
    EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error());
    if (v.ok()) value = std::move(v).value();
  }

  // The default limit of 50000 matches the row cap that RowLimit checks.
  support::Result<QueryResult> run(std::string_view expression, std::uint64_t limit = 50000) {
    return run_jsonpath(index, text, value.root(), expression, limit);
  }

  // Returns the node ids of the rows in order, or an empty list after reporting a failed query.
  std::vector<std::uint32_t> ids(std::string_view expression) {
    support::Result<QueryResult> result = run(expression);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    std::vector<std::uint32_t> out;
    if (result.ok()) {
      for (const TreeRow& row : result->rows) out.push_back(row.id);
    }
    return out;
  }

  std::string text;
  DocumentIndex index;
  json::Document value;
};

TEST(QueryTest, RootQuery) {
  Doc doc(R"({"a":1})");
  support::Result<QueryResult> result = doc.run("$");
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->rows.size(), 1u);
  // The row for the root must equal what tree_row builds for node 0.
  EXPECT_EQ(result->rows[0], tree_row(doc.index, doc.text, 0));
  EXPECT_EQ(result->total, 1u);
  EXPECT_FALSE(result->truncated);
}

// Node ids: 0 is the root, 1 is "a/b", 2 is "c~d", 3 is list, 4 to 6 are its elements, and 7 is e.
// Bracketed names may hold / and ~. The $..* row lists every child of the root (1, 3, 7) before
// the deeper nodes.
TEST(QueryTest, MatchesMapToNodes) {
  Doc doc(R"({"a/b":{"c~d":1},"list":[10,20,30],"e":[]})");
  EXPECT_THAT(doc.ids("$['a/b']['c~d']"), ElementsAre(2u));
  EXPECT_THAT(doc.ids("$.list[2,0,2]"), ElementsAre(6u, 4u, 6u));  // duplicates stay
  EXPECT_THAT(doc.ids("$.e[*]"), ElementsAre());
  EXPECT_THAT(doc.ids("$..*"), ElementsAre(1u, 3u, 7u, 2u, 4u, 5u, 6u));
}

TEST(QueryTest, RepeatedMemberNames) {
  // The value keeps the last occurrence; its pointer leads to the first member of that name.
  Doc doc(R"({"a":{"x":1},"a":{"y":2}})");
  support::Result<QueryResult> result = doc.run("$.a");
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->rows.size(), 1u);
  // Id 1 is the first "a", even though the value kept the second.
  EXPECT_EQ(result->rows[0].id, 1u);

  result = doc.run("$.a.y");  // no such node under the first "a": counted, not shown
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->rows.empty());
  EXPECT_EQ(result->total, 1u);
  EXPECT_TRUE(result->truncated);
}

TEST(QueryTest, RowsSkipMatchesWithoutNodeUpToTheLimit) {
  // The first two matches of $..y lie under the second "a", which the table does not reach; the
  // rows come from the matches after them.
  Doc doc(R"({"a":{"x":1},"a":{"y":2,"z":{"y":3}},"b":[{"y":4},{"y":5},{"y":6}]})");
  struct Case {
    std::uint64_t limit;
    std::vector<std::uint32_t> ids;
  };
  // The limit caps rows, not matches examined. Total stays 5 and truncated stays true even at
  // limit 9, because two matches have no node.
  const std::vector<Case> cases = {{1, {9}}, {2, {9, 11}}, {3, {9, 11, 13}}, {9, {9, 11, 13}}};
  for (const Case& c : cases) {
    support::Result<QueryResult> result = doc.run("$..y", c.limit);
    ASSERT_TRUE(result.ok()) << result.error();
    std::vector<std::uint32_t> ids;
    for (const TreeRow& row : result->rows) ids.push_back(row.id);
    EXPECT_EQ(ids, c.ids) << "limit " << c.limit;
    EXPECT_EQ(result->total, 5u);
    EXPECT_TRUE(result->truncated);
  }
}

TEST(QueryTest, InvalidExpressions) {
  Doc doc("[1]");
  for (const std::string_view expression : {"a.b", "", "$.a[", "$[1]x"}) {
    support::Result<QueryResult> result = doc.run(expression);
    ASSERT_FALSE(result.ok()) << expression;
    EXPECT_THAT(result.error(), MatchesRegex("invalid JSONPath: at position [0-9]+, .+"));
  }
  // A missing $ fails at position 0. An unfinished bracket fails further in.
  EXPECT_THAT(doc.run("a.b").error(), StartsWith("invalid JSONPath: at position 0, "));
  EXPECT_THAT(doc.run("$.a[").error(), Not(StartsWith("invalid JSONPath: at position 0, ")));
}

// Appends `count` members named k0 to k34, so that some names repeat, each holding its number
// (in an array when `in_arrays`), with a comma after each.
void append_members(std::string& text, int count, bool in_arrays) {
  // Names repeat every 35 members, so with 40 members k0 to k4 appear twice.
  for (int i = 0; i < count; ++i) {
    text += "\"k";
    text += std::to_string(i % 35);
    text += in_arrays ? "\":[" : "\":";
    text += std::to_string(i);
    text += in_arrays ? "]," : ",";
  }
}

TEST(QueryTest, RowsAgreeWithPointerLookup) {
  // Containers large and small, repeated names whose values differ in kind, escaped names.
  std::string text = R"({"a":{"0":1,"x":[5]},"a":[7,8],"big":{)";
  append_members(text, 40, true);
  text += R"("k\u0031":{"0":2},"k1":[3]},"arr":[)";
  for (int i = 0; i < 40; ++i) text += std::to_string(i) + ",";
  text += R"({"~/":0}]})";
  Doc doc(text);
  // For each expression, the wanted ids come from evaluating the query on the value, turning each
  // match path into a pointer and looking it up in the table. Matches without a node are dropped.
  // run_jsonpath rows must give the same ids.
  for (const std::string_view expression :
       {"$..*", "$.a[0]", "$.a['0']", "$.big.k1[0]", "$.big.k1['0']", "$.arr[-1]['~/']"}) {
    support::Result<jsonpath::Query, jsonpath::ParseError> query = jsonpath::parse(expression);
    ASSERT_TRUE(query.ok()) << expression;
    support::Result<std::vector<jsonpath::Match>> matches =
        jsonpath::evaluate(*query, doc.value.root());
    ASSERT_TRUE(matches.ok());
    std::vector<std::uint32_t> want;
    for (const jsonpath::Match& m : *matches) {
      if (auto id = node_by_pointer(doc.index.nodes, doc.text, pointer_of_path(m.path))) {
        want.push_back(*id);
      }
    }
    EXPECT_EQ(doc.ids(expression), want) << expression;
  }
}

TEST(NodeLocatorTest, AgreesWithPointerLookup) {
  std::string text = R"({"a":{"0":1,"x":[5]},"a":[7,8],"a/b":{"~":[]},"":0,"big":{)";
  append_members(text, 40, false);
  text += R"("k\u0031":2,"~1":3},"arr":[)";
  for (int i = 0; i < 40; ++i) {
    text += '[';
    text += std::to_string(i);
    text += "],";
  }
  text += "7]}";
  Doc doc(text);
  // These pointers cover malformed forms, escapes, leading zeros or signs in indices, "-", indices
  // past the end and a number too large for any index. Then every node's own pointer is added.
  std::vector<std::string> pointers = {"",
                                       "abc",
                                       "/",
                                       "//",
                                       "/a/0",
                                       "/a/x/0",
                                       "/a~1b/~0",
                                       "/big/~01",
                                       "/big/k1",
                                       "/arr/+0",
                                       "/arr/007/0",
                                       "/arr/-",
                                       "/arr/0x",
                                       "/arr/40",
                                       "/arr/41",
                                       "/arr/1/0/0",
                                       "/arr/99999999999999999999"};
  for (std::uint32_t id = 0; id < doc.index.nodes.size(); ++id) {
    pointers.push_back(node_paths(doc.index.nodes, doc.text, id).pointer);
  }
  NodeLocator locator(doc.index.nodes, doc.text);
  for (const std::string& pointer : pointers) {
    EXPECT_EQ(locator.by_pointer(pointer), node_by_pointer(doc.index.nodes, doc.text, pointer))
        << pointer;
  }
  // A locator over an empty table finds nothing, not even the root pointer "".
  EXPECT_EQ(NodeLocator({}, "").by_pointer(""), std::nullopt);
}

std::string zeros(std::size_t n) {
  std::string text = "[";
  // Builds an array of n zeros, which gives n matches for $[*].
  for (std::size_t i = 0; i < n; ++i) text += i ? ",0" : "0";
  return text + "]";
}

TEST(QueryTest, RowLimit) {
  Doc many(zeros(60000));
  support::Result<QueryResult> result = many.run("$[*]", 50000);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->rows.size(), 50000u);
  EXPECT_EQ(result->total, 60000u);
  EXPECT_TRUE(result->truncated);
  // Rows keep document order, so the last shown row is element 49999.
  EXPECT_EQ(result->rows.back().array_index, 49999u);

  Doc exact(zeros(50000));
  result = exact.run("$[*]", 50000);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->rows.size(), 50000u);
  // Exactly as many matches as the limit fills the rows without marking them truncated.
  EXPECT_FALSE(result->truncated);

  result = exact.run("$[*]", 1);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->rows.size(), 1u);
  EXPECT_EQ(result->total, 50000u);
}

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(QueryValueTest, ReaderFailures) {
  // Nesting of 127 levels reads and 128 does not. The other failures are an unknown escape, a byte
  // that is not UTF-8 and a second top-level value. Each message carries the prefix and a line and
  // column.
  EXPECT_TRUE(parse_value_for_query(nested(127)).ok());
  for (const std::string& text :
       {nested(128), std::string(R"(["\x"])"), std::string("[\"\xFF\"]"), std::string("[1] 2")}) {
    support::Result<json::Document> value = parse_value_for_query(text);
    ASSERT_FALSE(value.ok()) << text;
    EXPECT_THAT(value.error(), StartsWith("could not parse document for query: "));
    EXPECT_THAT(value.error(), HasSubstr(" at line 1 column "));
  }
}

TEST(QueryValueTest, PointerOfPath) {
  using jsonpath::PathElement;
  EXPECT_EQ(pointer_of_path({}), "");
  // "/" is escaped as ~1 and "~" as ~0. An empty member name still adds a "/", and an empty path
  // gives "".
  EXPECT_EQ(pointer_of_path(
                {PathElement::member("a/b~"), PathElement::element(12), PathElement::member("")}),
            "/a~1b~0/12/");
}

}  // namespace
}  // namespace dravik
