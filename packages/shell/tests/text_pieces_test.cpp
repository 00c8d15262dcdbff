// Cutting a long text into pieces between its characters.
#include "shell/text_pieces.h"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

std::vector<std::string> pieces_of(std::string_view text, std::size_t max) {
  std::vector<std::string> out;
  for (std::string_view p : text_pieces(text, max)) out.emplace_back(p);
  return out;
}

TEST(TextPieces, CutsBetweenCharactersAndKeepsEveryByte) {
  using Pieces = std::vector<std::string>;
  struct Case {
    std::string text;
    std::size_t max;
    Pieces pieces;
  };
  const Case cases[] = {
      {"", 4, {}},
      {"abc", 4, {"abc"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      // "é" (2 bytes), "€" (3), "😀" (4) are never split.
      {"abc\xC3\xA9xyz", 4, {"abc", "\xC3\xA9xy", "z"}},
      {"a\xE2\x82\xAC\xE2\x82\xAC", 4, {"a\xE2\x82\xAC", "\xE2\x82\xAC"}},
      {"ab\xF0\x9F\x98\x80"
       "c",
       4,
       {"ab", "\xF0\x9F\x98\x80", "c"}},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 5, {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}},
      // Bytes that are not UTF-8 are cut at the limit rather than looped on.
      {"\x80\x80\x80\x80\x80\x80", 4, {"\x80\x80\x80\x80", "\x80\x80"}},
      // Below one character the limit is one character.
      {"\xE2\x82\xAC\xE2\x82\xAC", 1, {"\xE2\x82\xAC", "\xE2\x82\xAC"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pieces_of(c.text, c.max), c.pieces) << c.text << " in pieces of " << c.max;
  }
}

TEST(TextPieces, AMegabyteTextComesBackWhole) {
  std::string text;
  while (text.size() < 3'000'000) text += "{\"k\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"},";
  std::string joined;
  std::size_t count = 0;
  for (std::string_view p : text_pieces(text, 1 << 20)) {
    EXPECT_LE(p.size(), std::size_t{1} << 20);
    EXPECT_NE(static_cast<unsigned char>(p.front()) & 0xC0, 0x80);
    joined += p;
    ++count;
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(count, 3u);
}

}  // namespace
}  // namespace shell
