// "get_raw_lines" through the handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/document_store.h"
#include "test_support.h"

namespace larkspan {
namespace {

class RawLinesTest : public testing::CommandTest {
 protected:
  std::string lines(std::uint32_t id, std::string_view start, std::string_view count) {
    return ok("get_raw_lines", "{\"id\":" + std::to_string(id) + ",\"startLine\":" +
                                   std::string(start) + ",\"count\":" + std::string(count) + "}");
  }
};

TEST_F(RawLinesTest, LineBreaksAndSubstitution) {
  struct Case {
    std::string text;
    std::string start;
    std::string count;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"a\r\nb", "0", "10", R"({"lines":["a","b"],"start_line":0,"total_lines":2})"},
      {"a\n", "0", "10", R"({"lines":["a",""],"start_line":0,"total_lines":2})"},
      {"a\r\r\nb", "0", "1", R"({"lines":["a\r"],"start_line":0,"total_lines":2})"},
      {"a\nb\r", "1", "1", R"({"lines":["b"],"start_line":1,"total_lines":2})"},
      {"a\rb\nc", "0", "10", R"({"lines":["a\rb","c"],"start_line":0,"total_lines":2})"},
      {"a\xff"
       "b",
       "0", "1",
       "{\"lines\":[\"a\xEF\xBF\xBD"
       "b\"],\"start_line\":0,\"total_lines\":1}"},
      {"x\xe2\x82\ny", "0", "1",
       "{\"lines\":[\"x\xEF\xBF\xBD\"],\"start_line\":0,\"total_lines\":2}"},
      // Maximal subparts: a surrogate, an overlong form, a code point past U+10FFFF and a
      // five-byte form give one U+FFFD per byte; a truncated four-byte form gives one.
      {"a\xed\xa0\x80"
       "b\n\xc0\xaf"
       "c\n\xf4\x90\x80\x80"
       "d\n\xf0\x9f\x98"
       "e\n\xf8\x88\x80\x80\x80"
       "f",
       "0", "5",
       "{\"lines\":[\"a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "b\",\"\xEF\xBF\xBD\xEF\xBF\xBD"
       "c\",\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "d\",\"\xEF\xBF\xBD"
       "e\",\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "f\"],\"start_line\":0,\"total_lines\":5}"},
      {"a\nb", "2", "5", R"({"lines":[],"start_line":2,"total_lines":2})"},
      {"a\nb", "18446744073709551615", "5",
       R"({"lines":[],"start_line":18446744073709551615,"total_lines":2})"},
      {"a\nb", "1", "18446744073709551615", R"({"lines":["b"],"start_line":1,"total_lines":2})"},
      {"a\nb", "0", "0", R"({"lines":[],"start_line":0,"total_lines":2})"},
  };
  for (const auto& c : cases) {
    // Inserted directly: raw bytes that are not UTF-8 cannot travel in a JSON argument.
    auto info = insert_document(state_, "t.txt", DocumentText::owned(c.text), c.text.size(),
                                "UTF-8", dravik::DocumentFormat::json);
    ASSERT_TRUE(info);
    const std::uint32_t id = info->id;
    EXPECT_EQ(lines(id, c.start, c.count), c.want) << c.text;
  }
}

TEST_F(RawLinesTest, PageIsCappedAndServedWithoutTree) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "[1,\n";
  const std::uint32_t id = open_text(text, "bad.json");  // does not parse
  const std::string reply = lines(id, "0", "10000");
  EXPECT_NE(reply.find("\"total_lines\":6001"), std::string::npos);
  std::size_t count = 0;
  for (std::size_t at = reply.find("\"[1,\""); at != std::string::npos;
       at = reply.find("\"[1,\"", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 5000u);
  const std::uint32_t jsonl = open_text("{}\n{}", "a.jsonl");
  EXPECT_EQ(lines(jsonl, "0", "5"), R"({"lines":["{}","{}"],"start_line":0,"total_lines":2})");
}

TEST_F(RawLinesTest, TotalCountsEveryLineFeed) {
  // A line feed right after a backslash in a string: the parser's table skips it.
  const std::uint32_t id = open_text("[\"a\\\nb\"]");
  EXPECT_NE(ok("get_metadata", "{\"id\":" + std::to_string(id) + "}").find("\"line_count\":1"),
            std::string::npos);
  EXPECT_NE(lines(id, "0", "0").find("\"total_lines\":2"), std::string::npos);
}

// The raw view's table holds every line feed whichever table serves it: the scanner's where
// it holds them all, else one of the text's own; also after each replacement of the text.
TEST_F(RawLinesTest, EveryTextKeepsEveryLineFeed) {
  const std::string texts[] = {
      "[1,\n2]\n",                 // parses; the scanner's table holds every line feed
      "[\"a\\\nb\",\n\"c\\\n\"]",  // parses; two line feeds in strings
      "[1,\n",                     // does not parse
      "{}",
      "\n\n",
  };
  for (std::string_view name : {"doc.json", "doc.jsonl"}) {
    const std::uint32_t id = open_text("[]", name);
    for (const std::string& text : texts) {
      ok("update_text",
         "{\"id\":" + std::to_string(id) + ",\"text\":" + testing::json_quote(text) + "}");
      std::vector<std::uint32_t> starts;
      {
        auto held = state_.documents.lock();
        const Document& doc = held->at(id);
        starts.assign(doc.text_line_starts().begin(), doc.text_line_starts().end());
        if (doc.index && doc.index->line_starts.size() == starts.size()) {
          EXPECT_TRUE(doc.line_starts.empty()) << "a second table of the same lines";
        }
      }
      EXPECT_EQ(starts, dravik::line_starts_of_text(text)) << name << ": " << text;
      const std::string reply = lines(id, "0", "10");
      EXPECT_NE(reply.find("\"total_lines\":" + std::to_string(starts.size())), std::string::npos)
          << reply;
    }
  }
}

TEST_F(RawLinesTest, DisplayBoundCutsLongLinesAtCharacterBoundaries) {
  struct Case {
    std::string text;
    std::string bound;
    std::string want;
  };
  // "\xC3\xA9" is a two-byte character: a bound inside it cuts before it.
  const std::vector<Case> cases = {
      {"abcdef\nxy", "4",
       R"({"lines":["abcd","xy"],"start_line":0,"total_lines":2,"cut_bytes":[2,0]})"},
      {"ab\xC3\xA9z", "3", R"({"lines":["ab"],"start_line":0,"total_lines":1,"cut_bytes":[3]})"},
      {"ab\xC3\xA9z", "4",
       "{\"lines\":[\"ab\xC3\xA9\"],\"start_line\":0,\"total_lines\":1,\"cut_bytes\":[1]}"},
      {"abc\r\n", "0", R"({"lines":["",""],"start_line":0,"total_lines":2,"cut_bytes":[3,0]})"},
      {"a\xff\xff\xff\xff\xff", "3",
       "{\"lines\":[\"a\xEF\xBF\xBD\xEF\xBF\xBD\"],\"start_line\":0,\"total_lines\":1,"
       "\"cut_bytes\":[3]}"},
  };
  for (const auto& c : cases) {
    auto info = insert_document(state_, "t.txt", DocumentText::owned(c.text), c.text.size(),
                                "UTF-8", dravik::DocumentFormat::json);
    ASSERT_TRUE(info);
    EXPECT_EQ(
        ok("get_raw_lines", "{\"id\":" + std::to_string(info->id) +
                                ",\"startLine\":0,\"count\":9,\"maxLineBytes\":" + c.bound + "}"),
        c.want)
        << c.text;
  }
  // Without the bound, or with a null one, the reply is the plain page.
  const std::uint32_t id = open_text("abcdef");
  for (std::string_view bound : {"", ",\"maxLineBytes\":null"}) {
    EXPECT_EQ(ok("get_raw_lines", "{\"id\":" + std::to_string(id) + ",\"startLine\":0,\"count\":1" +
                                      std::string(bound) + "}"),
              R"({"lines":["abcdef"],"start_line":0,"total_lines":1})");
  }
  EXPECT_EQ(err("get_raw_lines", "{\"id\":" + std::to_string(id) +
                                     ",\"startLine\":0,\"count\":1,\"maxLineBytes\":-1}"),
            "invalid args `maxLineBytes` for command `get_raw_lines`: invalid value: integer "
            "`-1`, expected usize");
}

}  // namespace
}  // namespace larkspan
