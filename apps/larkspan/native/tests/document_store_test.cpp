// The document store: ids, formats, metadata, closing and the caches.
#include "documents/document_store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "test_support.h"

namespace larkspan {
namespace {

// Runs commands against the fixture's `state_`. `sized` builds a document whose `size_bytes` is
// set apart from its text, so size limits can be tested without allocating texts of that size.
class DocumentStoreTest : public testing::CommandTest {
 protected:
  // A document whose size_bytes claims `size` while its text is small.
  Document sized(std::string text, std::uint64_t size) {
    Document doc;
    doc.text = DocumentText::owned(std::move(text));
    doc.size_bytes = size;
    return doc;
  }
};

// The first open gets 0. A path that does not exist and a text of only whitespace both fail
// without drawing an id, so the next open gets 1. Closing 0 does not return that id, so the open
// after it gets 2.
TEST_F(DocumentStoreTest, IdsCountFromZeroAndFailedOpensDrawNone) {
  EXPECT_EQ(open_text("1"), 0u);
  err("open_document", R"({"path":"/no/such/file.json"})");
  err("open_text", R"({"name":"x","text":" "})");
  EXPECT_EQ(open_text("2"), 1u);
  ok("close_document", R"({"id":0})");
  EXPECT_EQ(open_text("3"), 2u);  // never reused
}

TEST_F(DocumentStoreTest, FormatsAndLineCounts) {
  const std::uint32_t jsonl = open_text("{\"a\":1}", "one.jsonl");
  // 7 is the byte length of `{"a":1}`, and one line has no trailing newline. The format comes from
  // the `.jsonl` name, and the expected reply carries `node_count` 0 for this document.
  EXPECT_EQ(
      ok("get_metadata", "{\"id\":" + std::to_string(jsonl) + "}"),
      R"({"path":"one.jsonl","size_bytes":7,"encoding":"UTF-8","format":"jsonl","line_count":1,"node_count":0,"modified_on_disk":false})");
  // The extension is matched without regard to case: `.NDJSON` still yields `ndjson`.
  const std::uint32_t nd = open_text("{}", "x.NDJSON");
  EXPECT_NE(ok("get_metadata", "{\"id\":" + std::to_string(nd) + "}").find(R"("format":"ndjson")"),
            std::string::npos);
  // A trailing newline starts a second, empty line, so `{}\n` counts 2.
  const std::uint32_t two = open_text("{}\n");
  EXPECT_NE(ok("get_metadata", "{\"id\":" + std::to_string(two) + "}").find(R"("line_count":2)"),
            std::string::npos);
}

// Opening by path adds one `path_ids` entry and closing removes it. Closing an id again, or
// closing an id never issued (99), still answers `null`, while `get_metadata` on the closed id
// fails.
TEST_F(DocumentStoreTest, CloseIsIdempotentAndDropsPathEntries) {
  const std::uint32_t id = open_file("a.json", "[1]");
  EXPECT_EQ(state_.path_ids.lock()->size(), 1u);
  EXPECT_EQ(ok("close_document", "{\"id\":" + std::to_string(id) + "}"), "null");
  EXPECT_TRUE(state_.path_ids.lock()->empty());
  EXPECT_EQ(ok("close_document", "{\"id\":" + std::to_string(id) + "}"), "null");
  EXPECT_EQ(ok("close_document", R"({"id":99})"), "null");
  EXPECT_EQ(err("get_metadata", "{\"id\":" + std::to_string(id) + "}"), "unknown document id");
}

// A document exactly at the limit is accepted, while one byte over is refused and leaves
// `cached_value` unset. The message shows sizes in whole MiB rounded down: 3,000,000 bytes against
// 1,048,576 reads "2 MB" and "1 MB". A value already built is returned even under a lower limit;
// `[1]` has one root child.
TEST_F(DocumentStoreTest, ValueSizeLimit) {
  Document at_limit = sized("{}", kDefaultQueryLimit);
  EXPECT_TRUE(ensure_value(at_limit, kDefaultQueryLimit));
  Document over = sized("{}", kDefaultQueryLimit + 1);
  auto refused = ensure_value(over, kDefaultQueryLimit);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "document is 64 MB; in-memory query/diff is limited to 64 MB (raise it in Settings)");
  EXPECT_FALSE(over.cached_value);

  Document three = sized("[1]", 3'000'000);
  EXPECT_EQ(ensure_value(three, 1'048'576).error(),
            "document is 2 MB; in-memory query/diff is limited to 1 MB (raise it in Settings)");
  ASSERT_TRUE(ensure_value(three, 4'000'000));
  // Once built, a lower limit does not refuse it.
  EXPECT_TRUE(ensure_value(three, 1));
  EXPECT_EQ((*ensure_value(three, 1))->root().size(), 1u);
}

// A `query_limit` of 0 means unset, and the effective limit then falls back to 67,108,864 (64 ×
// 1,048,576). Any nonzero setting is used as it stands.
TEST_F(DocumentStoreTest, EffectiveLimitDefaultsTo64MiB) {
  EXPECT_EQ(state_.query_limit.load(), 0u);
  EXPECT_EQ(state_.effective_query_limit(), 67'108'864u);
  state_.query_limit = 1'048'576;
  EXPECT_EQ(state_.effective_query_limit(), 1'048'576u);
}

// `{}\n{}\n` is not one JSON value, so building the value fails. The failure is not stored: a
// second call parses again and returns the same error.
TEST_F(DocumentStoreTest, ValueFailureIsNotCached) {
  Document lines = sized("{}\n{}\n", 6);
  auto first = ensure_value(lines, kDefaultQueryLimit);
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().starts_with("could not parse document for query: ")) << first.error();
  EXPECT_FALSE(lines.cached_value);
  EXPECT_EQ(ensure_value(lines, kDefaultQueryLimit).error(), first.error());
}

// The JSONL text gives two records: the blank line yields none, and `[2` is kept as a record
// marked with an error. A second `ensure_records` returns the same vector, so records are built
// once. Replacing the text clears both caches, after which the value of `[1]` builds.
TEST_F(DocumentStoreTest, RecordsAreBuiltOnceAndDroppedWithTheText) {
  const std::uint32_t id = open_text("{\"a\":1}\n\n[2\n", "r.jsonl");
  {
    auto held = state_.documents.lock();
    Document& doc = held->at(id);
    const auto& records = ensure_records(doc);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].error);
    EXPECT_TRUE(records[1].error);
    EXPECT_EQ(&ensure_records(doc), &records);
    EXPECT_TRUE(ensure_value(doc, kDefaultQueryLimit).ok() == false);
  }
  ok("update_text", "{\"id\":" + std::to_string(id) + ",\"text\":\"[1]\"}");
  auto held = state_.documents.lock();
  EXPECT_FALSE(held->at(id).jsonl_records);
  EXPECT_FALSE(held->at(id).cached_value);
  EXPECT_TRUE(ensure_value(held->at(id), kDefaultQueryLimit));
}

// A moved-from `DocumentText` reads as empty bytes rather than keeping the old contents.
TEST(DocumentTextTest, MovedFromTextIsEmpty) {
  DocumentText text = DocumentText::owned("[1]");
  DocumentText moved = std::move(text);
  EXPECT_EQ(moved.bytes(), "[1]");
  EXPECT_TRUE(text.bytes().empty());  // NOLINT(bugprone-use-after-move): the point of the test
}

// Resetting `next_id` makes the second open draw 5 again. The store then holds the later document
// under that id: `[1,2]` has 3 nodes (the array and two numbers).
TEST_F(DocumentStoreTest, InsertReplacesAnEntryUnderTheSameId) {
  state_.next_id = 5;
  ASSERT_EQ(open_text("[1]"), 5u);
  state_.next_id = 5;
  ASSERT_EQ(open_text("[1,2]"), 5u);
  EXPECT_NE(ok("get_metadata", R"({"id":5})").find(R"("node_count":3)"), std::string::npos);
}

// Texts long enough for the node table's pages to be faulted in ahead of the scan: the tables
// and errors are the plain scan's, and a failed scan (its table freed at once) ends cleanly.
TEST(ParseTextTest, LargeTextsScanAsPlainScansDo) {
  // Appends records until the text reaches 33 << 20 = 34,603,008 bytes. The array is then closed
  // with `0]`.
  std::string records = "[";
  for (int i = 0; records.size() < (std::size_t{33} << 20); ++i) {
    records += "{\"id\":" + std::to_string(i) + ",\"ok\":true},\n";
  }
  records += "0]";
  // Swaps the final `]` for `}`, so the scan fails on a mismatched bracket at the very end.
  const std::string broken = records.substr(0, records.size() - 1) + "}";
  // Three runs: the valid text and the broken one with pages faulted ahead, and the valid text
  // with paging ahead off.
  for (const auto& [text, pages] :
       {std::pair{&std::as_const(records), PagesAheadUse::for_large_texts},
        std::pair{&broken, PagesAheadUse::for_large_texts},
        std::pair{&std::as_const(records), PagesAheadUse::never}}) {
    const ParsedText parsed = parse_text(*text, dravik::DocumentFormat::json, pages);
    const dravik::ScanResult plain = dravik::scan_document(*text);
    // `parse_text` succeeds exactly when the plain scan does. On success the node table and line
    // starts must match; on failure the error text must match.
    ASSERT_EQ(parsed.index.has_value(), plain.ok());
    if (plain.ok()) {
      EXPECT_TRUE(parsed.index->nodes == plain->nodes);
      EXPECT_EQ(parsed.index->line_starts, plain->line_starts);
    } else {
      ASSERT_TRUE(parsed.parse_error);
      EXPECT_EQ(*parsed.parse_error, plain.error());
    }
  }
}

}  // namespace
}  // namespace larkspan
