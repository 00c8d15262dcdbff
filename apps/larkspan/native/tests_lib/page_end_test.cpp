// What an ended page leaves behind: every document closed, the pasted texts kept in order.
#include "lib/page_end.h"

#include <gtest/gtest.h>

#include "json/value.h"
#include "test_support.h"

namespace larkspan {
namespace {

class PageEndTest : public testing::CommandTest {};

TEST_F(PageEndTest, EveryDocumentClosesAndPastedTextsComeBackInOrder) {
  const std::uint32_t file_a = open_file("a.json", "{\"a\":1}");
  const std::uint32_t pasted = open_text("[1,2]", "first.json");
  const std::uint32_t file_b = open_file("b.jsonl", "{\"b\":1}\n");
  const std::uint32_t edited = open_text("{\"old\":1}", "second \"q\".jsonl");
  ok("update_text", "{\"id\":" + std::to_string(edited) + ",\"text\":\"{\\\"new\\\":2}\\n\"}");

  const auto texts = lib::close_page_documents(state_);

  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].name, "first.json");
  EXPECT_EQ(texts[0].text, "[1,2]");
  EXPECT_EQ(texts[1].name, "second \"q\".jsonl");
  EXPECT_EQ(texts[1].text, "{\"new\":2}\n") << "the edited text, not the first one";
  for (const std::uint32_t id : {file_a, pasted, file_b, edited}) {
    EXPECT_EQ(err("get_metadata", "{\"id\":" + std::to_string(id) + "}"), "unknown document id")
        << id;
  }
  EXPECT_TRUE(state_.documents.lock()->empty());
  EXPECT_TRUE(state_.path_ids.lock()->empty()) << "no change event names a closed id";
  // Nothing left to close the next time.
  EXPECT_TRUE(lib::close_page_documents(state_).empty());

  // The event's payload reads back as the same names and texts.
  const std::string payload = lib::recovered_payload(texts);  // the document views it
  const auto doc = json::read(payload);
  ASSERT_TRUE(doc) << doc.error();
  const json::Value list = doc->root();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(1).find("name")->as_string(), "second \"q\".jsonl");
  EXPECT_EQ(list.at(1).find("text")->as_string(), "{\"new\":2}\n");
  EXPECT_EQ(lib::recovered_payload({}), "[]");
}

TEST_F(PageEndTest, APoisonedStoreIsLeftAlone) {
  open_text("[1]", "kept.json");
  state_.documents.lock().poison();
  EXPECT_TRUE(lib::close_page_documents(state_).empty());
}

}  // namespace
}  // namespace larkspan
