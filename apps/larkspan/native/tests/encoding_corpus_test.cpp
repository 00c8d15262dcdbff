// Encoding detection on real text: the corpus of translated names in JSON documents of every
// size, and files that were once read in the wrong encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/encoding.h"
#include "encoding_corpus_support.h"

namespace larkspan::testing {
namespace {

// The encoding a file's bytes open as, and their text.
std::pair<std::string, std::string> opened(std::string_view bytes) {
  return read_as_opened(bytes, [](std::string_view sample) { return encoding::detect(sample); });
}

TEST(EncodingCorpusTest, DecodesRealTextInTheEncodingsItsUsersHave) {
  const auto fixture = std::filesystem::path(LARKSPAN_SOURCE_DIR) /
                       "apps/larkspan/native/tests/data/corpus_text.tsv";
  // Two thirds of the report's corpus (encoding-corpus-report), so that the sanitizer builds
  // stay quick.
  const auto corpus = build_corpus(fixture, 16);
  ASSERT_FALSE(corpus.empty()) << "no corpus text at " << fixture;
  const auto outcomes =
      run_corpus(corpus, [](std::string_view sample) { return encoding::detect(sample); });
  const std::string table = corpus_table(outcomes);
  std::size_t right = 0;
  for (const CorpusOutcome& o : outcomes) {
    const CorpusSample& s = *o.sample;
    right += o.right ? 1 : 0;
    const bool has_nul = s.bytes.find('\0') != std::string::npos;
    EXPECT_FALSE(is_wide(o.guess) && !has_nul)
        << s.language << " " << s.encoding << " read as " << o.guess << ": " << s.text;
    if (s.group == "Western" && s.bytes.size() >= 10) {
      EXPECT_TRUE(o.right) << s.language << " " << s.encoding << " read as " << o.guess << ": "
                           << s.text;
    }
  }
  EXPECT_GE(right * 100, outcomes.size() * 95) << right << " of " << outcomes.size() << "\n"
                                               << table;
}

// Files that were once opened as UTF-16 or in the encoding of another alphabet.
TEST(EncodingCorpusTest, EightBitFilesOpenAsTheirText) {
  std::string base64;
  for (int i = 0; base64.size() < 4000; ++i) base64 += "QUJDRGVmZ2g0NTY3Kys/"[i % 20];
  std::string lines;  // ASCII records with one stray pair of bytes, 490 KB
  for (int i = 0; lines.size() < 490000; ++i) {
    lines += "{\"id\":" + std::to_string(i) + ",\"note\":\"" +
             (i == 40 ? std::string("\x93quoted\x94") : std::string("plain")) + "\"}\n";
  }
  struct Case {
    std::string bytes;
    std::string encoding;  // what the file opens as
    std::string text;      // and its text
  };
  const Case cases[] = {
      {"{\"k\":\"Gr\xF6\xDF"
       "e\"}",
       "windows-1252", "{\"k\":\"Größe\"}"},
      {"{\"city\":\"M\xE1laga\"}", "windows-1252", "{\"city\":\"Málaga\"}"},
      {"[\"\xE9\"]", "windows-1252", "[\"é\"]"},
      {"{\"name\":\"Jos\xE9\",\"img\":\"" + base64 + "\"}", "windows-1252",
       "{\"name\":\"José\",\"img\":\"" + base64 + "\"}"},
      {lines, "windows-1252", ""},
      {"{\"k\":\"Gr\xC3\xB6\xC3\x9F"
       "e\"}",
       "UTF-8", "{\"k\":\"Größe\"}"},
      {std::string("[\0\"\0\xE9\0\"\0]\0", 10), "UTF-16LE", "[\"é\"]"},
      {std::string("\0[\0\"\0\xE9\0\"\0]", 10), "UTF-16BE", "[\"é\"]"},
      {std::string("1\0", 2), "UTF-16LE", "1"},
      {std::string("\0\0\0[\0\0\0]", 8), "UTF-32BE", "[]"},
      {std::string("{\0\0\0}\0\0\0", 8), "UTF-32LE", "{}"},
      {std::string("\xFF\xFE[\0]\0", 6), "UTF-16LE", "[]"},
      // NULs after a first character without one: not UTF-16 or UTF-32.
      {std::string("{\"k\":\"caf\xE9\0\"}", 13), "windows-1252",
       std::string("{\"k\":\"café\0\"}", 14)},
  };
  for (const Case& c : cases) {
    const auto [guess, text] = opened(c.bytes);
    EXPECT_EQ(guess, c.encoding) << c.text;
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
  }
  // One byte beyond ASCII inside a word: never UTF-16 or UTF-32, and a letter of windows-1252
  // reads as itself.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string bytes = std::string("[\"x") + static_cast<char>(byte) + "y\"]";
    const auto [guess, text] = opened(bytes);
    EXPECT_FALSE(is_wide(guess)) << "byte " << byte << " read as " << guess;
    if (byte >= 0xC0 && byte != 0xD7 && byte != 0xF7) {
      EXPECT_EQ(text, *encoding::decode(bytes, "windows-1252")) << "byte " << byte;
    }
  }
}

}  // namespace
}  // namespace larkspan::testing
