// "run_diff" through the handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_support.h"

namespace larkspan {
namespace {

using testing::CommandTest;

// The default mode compares arrays element by element by position.
constexpr std::string_view kByIndex = R"({"mode":"by_index"})";

class DiffTest : public CommandTest {
 protected:
  // The mode is spliced in as raw JSON, so tests can pass malformed or wrongly typed modes as they
  // stand.
  static std::string args(std::uint32_t left, std::uint32_t right, std::string_view mode) {
    return "{\"leftId\":" + std::to_string(left) + ",\"rightId\":" + std::to_string(right) +
           ",\"mode\":" + std::string(mode) + "}";
  }
  std::string diff(std::uint32_t left, std::uint32_t right, std::string_view mode = kByIndex) {
    return ok("run_diff", args(left, right, mode));
  }
  std::string diff_error(std::uint32_t left, std::uint32_t right,
                         std::string_view mode = kByIndex) {
    return err("run_diff", args(left, right, mode));
  }
};

// The same id on both sides gives no entries, zero counts and no truncation.
TEST_F(DiffTest, ADocumentEqualsItself) {
  const std::uint32_t id = open_text(R"({"a":[1,2]})");
  EXPECT_EQ(diff(id, id),
            R"({"entries":[],"summary":{"added":0,"removed":0,"changed":0},"truncated":false})");
}

// A change at the root has path "$" and empty pointers, and both lines are 1.
TEST_F(DiffTest, ChangedRootScalar) {
  const std::uint32_t left = open_text("1");
  const std::uint32_t right = open_text("2");
  EXPECT_EQ(diff(left, right),
            R"({"entries":[{"kind":"changed","path":"$","left_pointer":"","right_pointer":"",)"
            R"("left":"1","right":"2","left_line":1,"right_line":1}],)"
            R"("summary":{"added":0,"removed":0,"changed":1},"truncated":false})");
}

TEST_F(DiffTest, EntriesCarryTheLinesOfBothSides) {
  const std::uint32_t left = open_text("{\n\"a\":1,\n\"b\":2\n}");
  const std::uint32_t right = open_text("{\n\"a\":1\n,\"c\":3}");
  EXPECT_EQ(diff(left, right),
            R"({"entries":[)"
            R"({"kind":"removed","path":"/b","left_pointer":"/b","right_pointer":null,)"
            R"("left":"2","right":null,"left_line":3,"right_line":null},)"
            R"({"kind":"added","path":"/c","left_pointer":null,"right_pointer":"/c",)"
            R"("left":null,"right":"3","left_line":null,"right_line":3}],)"
            R"("summary":{"added":1,"removed":1,"changed":0},"truncated":false})");
}

TEST_F(DiffTest, ASideWithoutNodeTableHasNoLines) {
  const std::uint32_t left = open_text("{\"a\":1}\n", "one.jsonl");
  const std::uint32_t right = open_text("{\"a\":2}");
  const std::string reply = diff(left, right);
  EXPECT_NE(reply.find(R"("left_line":null,"right_line":1)"), std::string::npos) << reply;
}

// by_key pairs elements by "id" regardless of their order, so swapped arrays match. The array form
// ["by_key","id"] decodes like the object form, whatever the member order. by_index compares by
// position and finds changes.
TEST_F(DiffTest, PairsArrayElementsByKey) {
  const std::uint32_t left = open_text(R"([{"id":1,"v":"a"},{"id":2,"v":"b"}])");
  const std::uint32_t right = open_text(R"([{"id":2,"v":"b"},{"id":1,"v":"a"}])");
  EXPECT_EQ(diff(left, right, R"({"mode":"by_key","key":"id"})"),
            R"({"entries":[],"summary":{"added":0,"removed":0,"changed":0},"truncated":false})");
  EXPECT_EQ(diff(left, right, R"(["by_key","id"])"),
            diff(left, right, R"({"key":"id","mode":"by_key"})"));
  EXPECT_NE(diff(left, right, R"(["by_index"])").find("\"changed\":"), std::string::npos);
}

// A mode is taken either as an object tagged by "mode" or as an array of the tag followed by its
// fields. A bare string, null or boolean is refused as a type, and an empty object or array lacks
// the tag.
TEST_F(DiffTest, ModeErrors) {
  const std::uint32_t id = open_text("1");
  const std::string prefix = "invalid args `mode` for command `run_diff`: ";
  const std::pair<std::string, std::string> cases[] = {
      {"null", "invalid type: null, expected internally tagged enum ArrayMode"},
      {"true", "invalid type: boolean `true`, expected internally tagged enum ArrayMode"},
      {"\"by_index\"",
       "invalid type: string \"by_index\", expected internally tagged enum ArrayMode"},
      {"{}", "missing field `mode`"},
      {"[]", "missing field `mode`"},
      {R"({"mode":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"([1])", "invalid type: integer `1`, expected variant identifier"},
      {R"({"mode":"by_value"})", "unknown variant `by_value`, expected `by_index` or `by_key`"},
      {R"({"mode":"by_key"})", "missing field `key`"},
      {R"({"mode":"by_key","key":5})", "invalid type: integer `5`, expected a string"},
      {R"(["by_key"])",
       "invalid length 0, expected struct variant ArrayMode::ByKey with 1 element"},
      {R"(["by_key",5])", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& [mode, detail] : cases) {
    EXPECT_EQ(diff_error(id, id, mode), prefix + detail) << mode;
  }
  // Elements beyond what the variant takes are refused as a length error, for both variants.
  EXPECT_TRUE(
      diff_error(id, id, R"(["by_key","id","extra"])").starts_with(prefix + "invalid length"));
  EXPECT_TRUE(diff_error(id, id, R"(["by_index",1])").starts_with(prefix + "invalid length"));
  // A "key" member beside "by_index" is ignored.
  EXPECT_EQ(diff(id, id, R"({"mode":"by_index","key":"x"})"),
            R"({"entries":[],"summary":{"added":0,"removed":0,"changed":0},"truncated":false})");
  // With "mode" left out entirely, the error is the missing-key text rather than a mode decoding
  // error.
  EXPECT_EQ(err("run_diff", R"({"leftId":0,"rightId":0})"),
            "invalid args `mode` for command `run_diff`: command run_diff missing required key "
            "mode");
}

// The left id is checked before the right, so two unknown ids report only the left.
TEST_F(DiffTest, DocumentErrorsInOrder) {
  const std::uint32_t left = open_text("[1]");
  EXPECT_EQ(diff_error(50, 51), "unknown left document");
  EXPECT_EQ(diff_error(left, 51), "unknown right document");
  // The left value was built and cached before the right side failed.
  EXPECT_EQ(ok("set_query_limit", R"({"bytes":1})"), "null");
  EXPECT_EQ(ok("format_document", "{\"id\":" + std::to_string(left) + ",\"pretty\":false}"),
            R"("[1]")");
  const std::uint32_t right = open_text("[2]");
  // With a 1-byte limit, a small document shows as 0 MB against a 0 MB limit.
  EXPECT_EQ(diff_error(left, right),
            "document is 0 MB; in-memory query/diff is limited to 0 MB (raise it in Settings)");
  const std::uint32_t broken = open_text("{\"a\":1}\n{\"a\":2}\n", "log.jsonl");
  // Setting the limit to 0 lets the two-line jsonl reach parsing, where it fails to parse as a
  // single value.
  EXPECT_EQ(ok("set_query_limit", R"({"bytes":0})"), "null");
  EXPECT_TRUE(diff_error(broken, left).starts_with("could not parse document for query: "));
  // The poison mark is never cleared, so this step comes last. Afterwards every diff fails before
  // it reads any document.
  state_.documents.poison();
  EXPECT_EQ(diff_error(left, left), "state lock poisoned");
}

}  // namespace
}  // namespace larkspan
