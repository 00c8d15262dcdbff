// "run_query" through the handler: rows, limits and errors.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <tuple>

#include "json/value.h"
#include "test_support.h"

namespace larkspan {
namespace {

using testing::CommandTest;
using testing::without_duration;

// 50 bytes with three root keys, which is why the root row below ends at byte 50 and has
// child_count 3.
constexpr std::string_view kDoc = R"({"name":"Ada","tags":["x","y"],"n":{"name":"Bob"}})";

class QueryTest : public CommandTest {
 protected:
  // Sends the limit as given, so a test can pass 0 or a value above the reply's own row cap.
  std::string query(std::uint32_t id, std::string_view expr, std::uint64_t limit) {
    return ok("run_query", "{\"id\":" + std::to_string(id) +
                               ",\"expr\":" + testing::json_quote(expr) +
                               ",\"limit\":" + std::to_string(limit) + "}");
  }
  // The fixed limit of 10 never matters here, because every call is expected to fail before any
  // rows are gathered.
  std::string query_error(std::uint32_t id, std::string_view expr) {
    return err("run_query", "{\"id\":" + std::to_string(id) +
                                ",\"expr\":" + testing::json_quote(expr) + ",\"limit\":10}");
  }
  // count, truncated and the number of rows of a reply.
  static std::tuple<std::string, bool, std::size_t> shape(const std::string& reply) {
    // A reply that does not parse gives the tuple ("not JSON", false, 0), so the EXPECT_EQ that
    // uses it fails with a readable value.
    auto doc = json::read(reply);
    if (!doc.ok()) return {"not JSON", false, 0};
    const json::Value root = doc->root();
    // count is kept as its number text so that large counts such as 50001 compare exactly as
    // strings.
    return {std::string(root.find("count")->number_text()), root.find("truncated")->as_bool(),
            root.find("nodes")->size()};
  }
};

TEST_F(QueryTest, RootQueryAnswersTheRootRow) {
  const std::uint32_t id = open_text(kDoc);
  EXPECT_EQ(without_duration(query(id, "$", 10), "execution_ms"),
            R"({"nodes":[{"id":0,"parent_id":null,"key":null,"array_index":null,)"
            R"("value_type":"object","child_count":3,"depth":0,"byte_start":0,"byte_end":50,)"
            R"("line":1,"column":1,"preview":"{ 3 keys }"}],)"
            R"("count":1,"execution_ms":0,"truncated":false})");
}

TEST_F(QueryTest, RowLimits) {
  const std::uint32_t id = open_text(kDoc);
  // A limit of 0 still yields one row and is reported as truncated; a limit equal to the two
  // matches is not truncated.
  EXPECT_EQ(shape(query(id, "$.tags[*]", 0)), std::make_tuple("2", true, 1u));
  EXPECT_EQ(shape(query(id, "$.tags[*]", 2)), std::make_tuple("2", false, 2u));

  // The array has 50001 elements (a leading 0 plus 50000 more).
  std::string big = "[0";
  for (int i = 1; i <= 50000; ++i) big += ",0";
  big += "]";
  const std::uint32_t many = open_text(big);
  // The requested 100000 is capped at 50000 rows, yet count still reports all 50001 matches.
  EXPECT_EQ(shape(query(many, "$[*]", 100000)), std::make_tuple("50001", true, 50000u));
}

TEST_F(QueryTest, ValueErrorsComeBeforeTheTreeCheck) {
  // Two JSONL records cannot be read as one value, so this fails at the value step.
  const std::uint32_t two = open_text("{}\n{}\n", "log.jsonl");
  EXPECT_TRUE(query_error(two, "$").starts_with("could not parse document for query: "));
  // A single record does build a value, so the refusal comes only from the missing tree.
  const std::uint32_t one = open_text("{\"a\":1}\n", "one.jsonl");
  EXPECT_EQ(query_error(one, "$"), "document has no parsed tree");
  // The value built on the way stays cached: even a 1-byte limit no longer refuses it.
  EXPECT_EQ(ok("set_query_limit", R"({"bytes":1})"), "null");
  EXPECT_EQ(ok("format_document", "{\"id\":" + std::to_string(one) + ",\"pretty\":false}"),
            R"("{\"a\":1}")");
  const std::uint32_t id = open_text(kDoc);
  // kDoc's 50 bytes exceed the 1-byte limit; both sizes are shown in whole megabytes rounded down,
  // hence "0 MB" twice.
  EXPECT_EQ(query_error(id, "$"),
            "document is 0 MB; in-memory query/diff is limited to 0 MB (raise it in Settings)");
  EXPECT_EQ(query_error(99, "$"), "unknown document id");
}

TEST_F(QueryTest, InvalidExpression) {
  const std::uint32_t id = open_text(kDoc);
  EXPECT_TRUE(query_error(id, "$[").starts_with("invalid JSONPath: ")) << query_error(id, "$[");
  EXPECT_TRUE(query_error(id, " $").starts_with("invalid JSONPath: "));  // not trimmed
}

TEST_F(QueryTest, SizeLimitIsTestedOnlyWhenTheValueIsBuilt) {
  // 3,000,000 bytes against a limit of 1 MiB.
  const std::string text = "[" + std::string(2999998, ' ') + "]";
  const std::uint32_t id = open_file("big.json", text);
  EXPECT_EQ(ok("set_query_limit", R"({"bytes":1048576})"), "null");
  // 3,000,000 / 1,048,576 is about 2.86, shown rounded down as 2.
  EXPECT_EQ(query_error(id, "$"),
            "document is 2 MB; in-memory query/diff is limited to 1 MB (raise it in Settings)");
  // A limit equal to the size is accepted, so only a size above the limit is refused.
  EXPECT_EQ(ok("set_query_limit", R"({"bytes":3000000})"), "null");  // exactly the size
  EXPECT_EQ(shape(query(id, "$", 5)), std::make_tuple("1", false, 1u));
  // Lowering the limit again refuses nothing, because the value built by the query above is
  // reused.
  EXPECT_EQ(ok("set_query_limit", R"({"bytes":1048576})"), "null");
  EXPECT_EQ(shape(query(id, "$", 5)), std::make_tuple("1", false, 1u));

  const std::uint32_t over = open_file("over.json", text + " ");
  EXPECT_EQ(ok("set_query_limit", R"({"bytes":3000000})"), "null");
  // 3,000,001 bytes is one past the limit and is refused, even though both sizes round down to 2
  // MB.
  EXPECT_EQ(query_error(over, "$"),
            "document is 2 MB; in-memory query/diff is limited to 2 MB (raise it in Settings)");
}

TEST_F(QueryTest, ArgumentErrors) {
  EXPECT_EQ(err("run_query", R"({"id":0,"expr":"$"})"),
            "invalid args `limit` for command `run_query`: command run_query missing required "
            "key limit");
  EXPECT_EQ(err("run_query", R"({"id":0,"expr":1,"limit":1})"),
            "invalid args `expr` for command `run_query`: invalid type: integer `1`, expected a "
            "string");
}

}  // namespace
}  // namespace larkspan
