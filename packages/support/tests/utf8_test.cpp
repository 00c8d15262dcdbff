// The UTF-8 validator and encoder: the boundaries of each length and of each RFC 3629 range,
// and every code point read back.
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct EncodeCase {
  char32_t cp;
  std::string bytes;
};

TEST(Utf8Test, EncodesEachLengthAtItsBoundaries) {
  const EncodeCase cases[] = {
      {0x00, std::string(1, '\0')},
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},  // surrogates are encoded as they come
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    support::append_utf8(out, c.cp);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<std::uint32_t>(c.cp);
  }
}

// A decoder written the other way round (from the lead byte's high bits), so that a slip in a
// shift or mask of the encoder shows as a code point that does not come back.
char32_t decode(const std::string& s) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  switch (s.size()) {
    case 1:
      return b(0);
    case 2:
      return (char32_t{b(0)} - 0xC0) * 64 + (b(1) - 0x80);
    case 3:
      return ((char32_t{b(0)} - 0xE0) * 64 + (b(1) - 0x80)) * 64 + (b(2) - 0x80);
    default:
      return (((char32_t{b(0)} - 0xF0) * 64 + (b(1) - 0x80)) * 64 + (b(2) - 0x80)) * 64 +
             (b(3) - 0x80);
  }
}

TEST(Utf8Test, EveryCodePointComesBackFromTheShortestForm) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    std::string out;
    support::append_utf8(out, cp);
    const std::size_t want = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    ASSERT_EQ(out.size(), want) << static_cast<std::uint32_t>(cp);
    for (std::size_t i = 1; i < out.size(); ++i) {
      ASSERT_EQ(static_cast<std::uint8_t>(out[i]) & 0xC0, 0x80) << static_cast<std::uint32_t>(cp);
    }
    ASSERT_EQ(decode(out), cp);
  }
}

// Buffers other than std::string get the same bytes through push_back and append.
struct Bytes {
  std::string held;
  void push_back(char c) { held.push_back(c); }
  void append(const char* p, std::size_t n) { held.append(p, n); }
};

TEST(Utf8Test, AnyBufferWithPushBackAndAppend) {
  Bytes out;
  for (char32_t cp : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) support::append_utf8(out, cp);
  EXPECT_EQ(out.held, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

struct SequenceCase {
  std::string bytes;
  std::size_t length;  // 0: not a well-formed sequence
};

TEST(Utf8Test, SequenceLengthFollowsTheRanges) {
  const SequenceCase cases[] = {
      {std::string(1, '\0'), 1},
      {"A", 1},
      {"\x7F", 1},
      {"\x80", 0},      // a continuation byte cannot start
      {"\xC0\x80", 0},  // overlong
      {"\xC1\xBF", 0},  // overlong
      {"\xC2\x80", 2},
      {"\xDF\xBF", 2},
      {"\xC2", 0},          // cut off
      {"\xC2\x41", 0},      // not a continuation
      {"\xE0\x9F\xBF", 0},  // overlong
      {"\xE0\xA0\x80", 3},
      {"\xEC\xBF\xBF", 3},
      {"\xED\x9F\xBF", 3},  // U+D7FF
      {"\xED\xA0\x80", 0},  // U+D800, a surrogate
      {"\xED\xBF\xBF", 0},  // U+DFFF
      {"\xEE\x80\x80", 3},  // U+E000
      {"\xEF\xBF\xBF", 3},
      {"\xE1\x80", 0},          // cut off
      {"\xE1\x80\xC0", 0},      // third byte not a continuation
      {"\xF0\x8F\xBF\xBF", 0},  // overlong
      {"\xF0\x90\x80\x80", 4},
      {"\xF3\xBF\xBF\xBF", 4},
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"\xF1\x80\x80", 0},      // cut off
      {"\xF1\x80\x80\x7F", 0},  // fourth byte not a continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(support::utf8_sequence_length(c.bytes.data(), c.bytes.data() + c.bytes.size()),
              c.length)
        << ::testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Test, EveryEncodedCodePointIsOneWellFormedSequence) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    std::string out;
    support::append_utf8(out, cp);
    const std::size_t want = cp >= 0xD800 && cp <= 0xDFFF ? 0 : out.size();
    ASSERT_EQ(support::utf8_sequence_length(out.data(), out.data() + out.size()), want)
        << std::hex << static_cast<std::uint32_t>(cp);
  }
}

}  // namespace
