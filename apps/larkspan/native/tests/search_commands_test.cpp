// "run_search" through the handler: hits, option forms and errors.
#include <gtest/gtest.h>

#include <string>

#include "commands/search_commands.h"
#include "json/value.h"
#include "test_support.h"

namespace larkspan {
namespace {

using testing::CommandTest;
using testing::without_duration;

// Nodes are numbered in document order: 0 the root, 1 "Ada", 2 the tags array, 3 and 4 its items,
// 5 the object under "n", 6 "Bob". A key search for "name" therefore hits 1 and 6.
constexpr std::string_view kDoc = R"({"name":"Ada","tags":["x","y"],"n":{"name":"Bob"}})";

// Builds the object form with all eight fields, so each test states only what it changes. The
// defaults are keys and values, case-insensitive, substring, no regex, whole document and limit
// 100. `extra` goes in before the closing brace, so a caller can add members, repeats included.
std::string options_object(std::string_view query, std::string_view extra = "") {
  std::string out = "{\"query\":";
  out += testing::json_quote(query);
  out +=
      ",\"in_keys\":true,\"in_values\":true,\"case_sensitive\":false,\"exact\":false,"
      "\"regex\":false,\"subtree_root\":null,\"limit\":100";
  out += extra;
  out += "}";
  return out;
}

class SearchTest : public CommandTest {
 protected:
  std::string search(std::uint32_t id, std::string_view options) {
    return ok("run_search",
              "{\"id\":" + std::to_string(id) + ",\"options\":" + std::string(options) + "}");
  }
  // Id 0 is the document the error tests open first, so only the options can make the call fail.
  std::string search_error(std::string_view options) {
    return err("run_search", "{\"id\":0,\"options\":" + std::string(options) + "}");
  }
};

TEST_F(SearchTest, AnswersHitsInDocumentOrder) {
  const std::uint32_t id = open_text(kDoc);
  // The measured duration is zeroed so that the whole reply can be compared exactly. The hits come
  // in node order, 1 before 6.
  EXPECT_EQ(without_duration(search(id, options_object("name")), "duration_ms"),
            R"({"results":[)"
            R"({"node_id":1,"path":"$.name","pointer":"/name","value_type":"string",)"
            R"("preview":"\"Ada\"","line":1,"match_kind":"key"},)"
            R"({"node_id":6,"path":"$.n.name","pointer":"/n/name","value_type":"string",)"
            R"("preview":"\"Bob\"","line":1,"match_kind":"key"}],)"
            R"("truncated":false,"duration_ms":0})");
}

TEST_F(SearchTest, AcceptsTheArrayFormAndALeftOutSubtreeRoot) {
  const std::uint32_t id = open_text(kDoc);
  const std::string expected = search(id, options_object("bob"));
  // The array form takes the fields by position in the order query, in_keys, in_values,
  // case_sensitive, exact, regex, subtree_root, limit.
  EXPECT_EQ(without_duration(search(id, R"(["bob",true,true,false,false,false,null,100])"),
                             "duration_ms"),
            without_duration(expected, "duration_ms"));
  // The members are reordered, subtree_root is left out and an unknown "other" member is ignored,
  // yet the reply is the same.
  EXPECT_EQ(without_duration(search(id, R"({"limit":100,"regex":false,"exact":false,)"
                                        R"("case_sensitive":false,"in_values":true,)"
                                        R"("in_keys":true,"query":"bob","other":1})"),
                             "duration_ms"),
            without_duration(expected, "duration_ms"));
  // This keeps the equalities above from passing on three equally empty replies: the
  // case-insensitive "bob" must reach node 6.
  EXPECT_NE(expected.find("\"node_id\":6"), std::string::npos);
}

// An empty query matches nothing, rather than every node.
TEST_F(SearchTest, EmptyQueryFindsNothing) {
  const std::uint32_t id = open_text(kDoc);
  EXPECT_EQ(without_duration(search(id, options_object("")), "duration_ms"),
            R"({"results":[],"truncated":false,"duration_ms":0})");
}

TEST_F(SearchTest, OptionErrors) {
  open_text(kDoc);
  const std::string prefix = "invalid args `options` for command `run_search`: ";
  // "inKeys" is not taken for in_keys. Arrays must have exactly eight elements, and subtree_root
  // must fit in 32 bits, so both -1 and 4294967296 are refused. In the last case the wrong-typed
  // first "query" is reported before the later repeat.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"query":"a","inKeys":true,"in_values":true,"case_sensitive":false,"exact":false,)"
       R"("regex":false,"limit":5})",
       "missing field `in_keys`"},
      {R"({"in_keys":true})", "missing field `query`"},
      {R"(["a",true,true,false,false,false,null])",
       "invalid length 7, expected struct SearchOptions with 8 elements"},
      {R"(["a",true,true,false,false,false,null,5,1])",
       "invalid length 9, expected fewer elements in array"},
      {R"([1,true])", "invalid type: integer `1`, expected a string"},
      {"null", "invalid type: null, expected struct SearchOptions"},
      {R"("text")", "invalid type: string \"text\", expected struct SearchOptions"},
      {R"({"query":"a","in_keys":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {options_object("a", R"(,"in_keys":"yes")"), "duplicate field `in_keys`"},
      {R"({"query":"a","subtree_root":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"query":"a","subtree_root":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"query":"a","limit":1.5})", "invalid type: floating point `1.5`, expected usize"},
      {options_object("a", R"(,"query":"b")"), "duplicate field `query`"},
      {R"({"query":1,"in_keys":"x","query":"a"})", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& [options, detail] : cases) {
    EXPECT_EQ(search_error(options), prefix + detail) << options;
  }
  // When the options key itself is absent, the wording comes from the argument lookup rather than
  // from the decoder.
  EXPECT_EQ(err("run_search", R"({"id":0})"),
            "invalid args `options` for command `run_search`: command run_search missing "
            "required key options");
}

// Decoding from the sent text sees every member as written: repeats are refused, and the first
// bad member in sending order is the one reported.
TEST(SearchOptionsSource, WalksTheMembersAsSent) {
  // These are the six members other than query and subtree_root, so each case adds only what it
  // tests.
  const std::string rest =
      R"("in_keys":true,"in_values":true,"case_sensitive":false,"exact":false,"regex":false,)"
      R"("limit":5)";
  // The "limit":"x" case shows that the order in which members were sent decides which error is
  // reported: the bad limit comes first, so it wins over the later repeat of query.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"query":"a",)" + rest + R"(,"query":"b"})", "duplicate field `query`"},
      // Refused before the repeated value is looked at.
      {R"({"query":"a",)" + rest + R"(,"query":1})", "duplicate field `query`"},
      {R"({"query":"a","query":"b",)" + rest + "}", "duplicate field `query`"},
      {R"({"query":"a",)" + rest + R"(,"subtree_root":null,"subtree_root":1})",
       "duplicate field `subtree_root`"},
      {R"({"limit":"x","query":"a","query":"b"})", "invalid type: string \"x\", expected usize"},
      {R"({"query":"a","query":"b"})", "duplicate field `query`"},
      {R"({"query":"a"})", "missing field `in_keys`"},
  };
  for (const auto& [text, detail] : cases) {
    auto doc = json::read(text);
    ASSERT_TRUE(doc.ok()) << text;
    // The sent text is passed along with the parsed root so that the decoder can walk the members
    // as written, repeats included.
    auto decoded = commands::decode_search_options(doc->root(), text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error(), detail) << text;
  }

  // An unknown member may repeat without error, because only known fields are refused on repeat.
  // The escaped tab is decoded, and the absent subtree_root stays empty.
  const std::string good = R"({"other":1,"other":2,"query":"x\ty",)" + rest + "}";
  auto doc = json::read(good);
  ASSERT_TRUE(doc.ok());
  auto decoded = commands::decode_search_options(doc->root(), good);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->query, "x\ty");
  EXPECT_EQ(decoded->limit, 5u);
  EXPECT_FALSE(decoded->subtree_root.has_value());
}

TEST_F(SearchTest, DocumentErrors) {
  // A .jsonl document is opened without a tree, so the search refuses it.
  const std::uint32_t lines = open_text("{}\n{}\n", "log.jsonl");
  EXPECT_EQ(err("run_search",
                "{\"id\":" + std::to_string(lines) + ",\"options\":" + options_object("a") + "}"),
            "document has no parsed tree to search");
  EXPECT_EQ(err("run_search", "{\"id\":99,\"options\":" + options_object("a") + "}"),
            "unknown document id");
  const std::uint32_t id = open_text(kDoc);
  // The sixth element turns regex on, and "(" does not compile as a pattern.
  const std::string regex = R"(["(",true,true,false,false,true,null,10])";
  const std::string error =
      err("run_search", "{\"id\":" + std::to_string(id) + ",\"options\":" + regex + "}");
  EXPECT_TRUE(error.starts_with("invalid regular expression: ")) << error;
  // Poisoning comes last because every later call on the documents would fail with it.
  state_.documents.poison();
  EXPECT_EQ(err("run_search", "{\"id\":" + std::to_string(id) + ",\"options\":" + regex + "}"),
            "state lock poisoned");
}

}  // namespace
}  // namespace larkspan
