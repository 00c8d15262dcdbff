// JSON Lines commands through the handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/jsonl_commands.h"
#include "json/value.h"
#include "test_support.h"

namespace larkspan {
namespace {

using testing::CommandTest;

// The helpers splice their arguments into the JSON text unescaped. filter goes between quotes, so
// it must already be valid JSON string content. columns, offset and limit go in raw, which lets
// tests send numbers such as 2^64-1.
class JsonlTest : public CommandTest {
 protected:
  std::string fields(std::uint32_t id) {
    return ok("jsonl_fields", "{\"id\":" + std::to_string(id) + "}");
  }
  std::string window(std::uint32_t id, std::string_view columns, std::string_view offset,
                     std::string_view limit) {
    return ok("jsonl_window",
              "{\"id\":" + std::to_string(id) + ",\"columns\":" + std::string(columns) +
                  ",\"offset\":" + std::string(offset) + ",\"limit\":" + std::string(limit) + "}");
  }
  std::string field_page(std::uint32_t id, std::string_view filter, std::string_view limit) {
    return ok("jsonl_fields_page", "{\"id\":" + std::to_string(id) + ",\"filter\":\"" +
                                       std::string(filter) + "\",\"limit\":" + std::string(limit) +
                                       "}");
  }
  // Number of rows and the totals of a window reply.
  static std::tuple<std::size_t, std::string, std::string> shape(const std::string& reply) {
    // If the reply is not JSON, a tuple is returned that no expectation matches, so the test fails
    // instead of reading members.
    auto doc = json::read(reply);
    if (!doc.ok()) return {0, "not JSON", ""};
    const json::Value root = doc->root();
    // The totals are compared as their number text, so callers write "6000" rather than 6000.
    return {root.find("rows")->size(), std::string(root.find("total")->number_text()),
            std::string(root.find("invalid")->number_text())};
  }
};

TEST_F(JsonlTest, RowsCarryOrdinalLineValidityAndCells) {
  const std::uint32_t id =
      open_text("{\"a\":1,\"l\":[1,2]}\n\n[3]\r\nbad\n  {\"a\":\"s\"}", "t.jsonl");
  // Each requested column gets one cell, repeats included, so "a" fills both the first and last
  // cells. A missing key gives null, an array is summarised by its item count, and a string shows
  // unquoted. The non-object [3] and the invalid line get all-null cells.
  EXPECT_EQ(window(id, R"(["a","l","zz","a"])", "0", "10"),
            R"({"rows":[)"
            R"({"index":0,"line":1,"valid":true,"cells":["1","[ 2 items ]",null,"1"]},)"
            R"({"index":1,"line":3,"valid":true,"cells":[null,null,null,null]},)"
            R"({"index":2,"line":4,"valid":false,"cells":[null,null,null,null]},)"
            R"({"index":3,"line":5,"valid":true,"cells":["s",null,null,"s"]}],)"
            R"("total":4,"invalid":1})");
  // offset and limit pick rows, but total and invalid always describe the whole document. An empty
  // column list gives empty cells.
  EXPECT_EQ(window(id, "[]", "1", "1"),
            R"({"rows":[{"index":1,"line":3,"valid":true,"cells":[]}],"total":4,"invalid":1})");
  // Fields are listed in first-seen order, and each count is the number of records containing that
  // key.
  EXPECT_EQ(fields(id), R"([{"name":"a","count":2},{"name":"l","count":1}])");
}

TEST_F(JsonlTest, PagesAreCappedAndPastTheEndIsEmpty) {
  std::string text;
  // This builds 6000 lines, all "{}" except the last, "x", which is the one invalid row.
  for (int i = 0; i < 6000; ++i) text += (i == 5999 ? "x" : "{}") + std::string("\n");
  const std::uint32_t id = open_text(text, "many.ndjson");
  // A limit of 10000 is cut to 5000 rows.
  EXPECT_EQ(shape(window(id, "[]", "0", "10000")), std::make_tuple(5000u, "6000", "1"));
  // Starting at 5500, only 500 rows remain.
  EXPECT_EQ(shape(window(id, "[]", "5500", "10000")), std::make_tuple(500u, "6000", "1"));
  EXPECT_EQ(shape(window(id, "[]", "6000", "10")), std::make_tuple(0u, "6000", "1"));
  // An offset and limit of 2^64-1 return nothing rather than wrapping around.
  EXPECT_EQ(shape(window(id, "[]", "18446744073709551615", "18446744073709551615")),
            std::make_tuple(0u, "6000", "1"));
}

TEST_F(JsonlTest, FieldsSampleTheFirst2000Records) {
  std::string text;
  // The first 2500 records hold only "a". The later 500 add "late" but fall outside the
  // 2000-record sample, so "late" never appears and "a" counts 2000.
  for (int i = 0; i < 3000; ++i) text += i < 2500 ? "{\"a\":1}\n" : "{\"late\":1,\"a\":2}\n";
  const std::uint32_t id = open_text(text, "big.jsonl");
  EXPECT_EQ(fields(id), R"([{"name":"a","count":2000}])");
}

TEST_F(JsonlTest, FieldPagesFilterAndBoundTheList) {
  const std::uint32_t id = open_text(
      "{\"Alpha\":1,\"beta\":2,\"\u00c9cole\":3}\n{\"ALPHABET\":1,\"beta\":5}\n", "t.jsonl");
  struct Case {
    std::string_view filter, limit, reply;
  };
  // The filter is a substring match. matched counts every matching field, total counts all
  // distinct fields, and limit only bounds the list. For example, "pha" with limit 1 returns Alpha
  // alone but still reports matched 2.
  const Case cases[] = {
      {"", "10",
       R"({"fields":[{"name":"Alpha","count":1},{"name":"beta","count":2},)"
       R"({"name":"École","count":1},{"name":"ALPHABET","count":1}],"matched":4,"total":4})"},
      {"", "2",
       R"({"fields":[{"name":"Alpha","count":1},{"name":"beta","count":2}],"matched":4,"total":4})"},
      // Case is ignored, beyond ASCII too.
      {"alpha", "10",
       R"({"fields":[{"name":"Alpha","count":1},{"name":"ALPHABET","count":1}],"matched":2,"total":4})"},
      {"\u00e9", "10", R"({"fields":[{"name":"École","count":1}],"matched":1,"total":4})"},
      {"pha", "1", R"({"fields":[{"name":"Alpha","count":1}],"matched":2,"total":4})"},
      {"zz", "10", R"({"fields":[],"matched":0,"total":4})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_page(id, c.filter, c.limit), c.reply) << c.filter << " " << c.limit;
  }
  // filter is required even though an empty filter matches everything.
  EXPECT_EQ(err("jsonl_fields_page", "{\"id\":" + std::to_string(id) + ",\"limit\":1}"),
            "invalid args `filter` for command `jsonl_fields_page`: command jsonl_fields_page "
            "missing required key filter");
  EXPECT_EQ(err("jsonl_fields_page", R"({"id":99,"filter":"","limit":1})"), "unknown document id");
}

TEST_F(JsonlTest, FieldPagesAreCapped) {
  std::string wide = "{";
  // A single record with 1500 keys, k0 through k1499, gives 1500 distinct fields.
  for (int i = 0; i < 1500; ++i) wide.append(i ? ",\"k" : "\"k").append(std::to_string(i) + "\":0");
  const std::uint32_t id = open_text(wide + "}\n", "wide.jsonl");
  const std::string reply = field_page(id, "", "18446744073709551615");
  auto doc = json::read(reply);  // a view into `reply`
  ASSERT_TRUE(doc.ok());
  // A limit of 2^64-1 is still cut to the page cap, while matched reports all 1500 fields.
  EXPECT_EQ(doc->root().find("fields")->size(), commands::kJsonlFieldPageCap);
  EXPECT_EQ(doc->root().find("matched")->number_text(), "1500");
}

TEST_F(JsonlTest, EmptyDocumentsAndJsonDocuments) {
  // Lines holding only white space are not rows, so the file has no rows, no invalid lines and no
  // fields.
  const std::uint32_t empty = open_file("empty.jsonl", "\n  \n");
  EXPECT_EQ(fields(empty), "[]");
  EXPECT_EQ(window(empty, R"(["a"])", "0", "10"), R"({"rows":[],"total":0,"invalid":0})");
  // A pretty-printed json document is read line by line.
  const std::uint32_t pretty = open_text("{\n  \"a\": 1\n}", "doc.json");
  // The three lines "{", "\"a\": 1" and "}" are each invalid JSON alone, which gives total 3 and
  // invalid 3.
  EXPECT_EQ(shape(window(pretty, "[]", "0", "10")), std::make_tuple(3u, "3", "3"));
}

TEST_F(JsonlTest, EditedTextIsIndexedAnew) {
  const std::uint32_t id = open_text("{\"a\":1}\n", "t.jsonl");
  EXPECT_EQ(shape(window(id, "[]", "0", "10")), std::make_tuple(1u, "1", "0"));
  // The new text is "1", "2" and "x" on separate lines. It has three rows, one invalid, and no
  // objects, so it has no fields.
  ok("update_text", "{\"id\":" + std::to_string(id) + ",\"text\":\"1\\n2\\nx\\n\"}");
  EXPECT_EQ(shape(window(id, "[]", "0", "10")), std::make_tuple(3u, "3", "1"));
  EXPECT_EQ(fields(id), "[]");
}

TEST_F(JsonlTest, Errors) {
  EXPECT_EQ(err("jsonl_fields", R"({"id":7})"), "unknown document id");
  // No document is open yet, but columns fails to decode before id 0 is looked up. Argument errors
  // therefore take precedence over unknown-id errors.
  EXPECT_EQ(err("jsonl_window", R"({"id":0,"columns":"a","offset":0,"limit":1})"),
            "invalid args `columns` for command `jsonl_window`: invalid type: string \"a\", "
            "expected a sequence");
  const std::uint32_t id = open_text("1\n", "t.jsonl");
  // After poisoning, even an id that exists fails with the lock error.
  state_.documents.poison();
  EXPECT_EQ(err("jsonl_fields", "{\"id\":" + std::to_string(id) + "}"), "state lock poisoned");
}

TEST(LineOfStart, Bisection) {
  const std::vector<std::uint32_t> starts = {0, 5, 6, 20};
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 1},  {5, 2}, {6, 3},
                                                           {20, 4}, {7, 3}, {25, 4}};
  for (const auto& [offset, line] : cases) {
    EXPECT_EQ(commands::line_of_start(starts, offset), line) << offset;
  }
  EXPECT_EQ(commands::line_of_start({}, 3), 1u);
}

}  // namespace
}  // namespace larkspan
