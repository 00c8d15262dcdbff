// The string-body skipper's vector and word paths against a plain byte loop: every stopping
// byte class at every offset of a 16- or 8-byte block, up to the input's end, and random bytes.
#include "support/string_body.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace support {
namespace {

template <StringStop kStop>
std::size_t plain_end(const std::string& s, std::size_t pos) {
  while (pos < s.size() && !stops_string_body<kStop>(static_cast<unsigned char>(s[pos]))) ++pos;
  return pos;
}

template <StringStop kStop>
void expect_both_paths(const std::string& s, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t want = plain_end<kStop>(s, pos);
  EXPECT_EQ((string_body_end<kStop, true>(p, pos, s.size())), want)
      << "vector, from " << pos << ": " << testing::PrintToString(s);
  EXPECT_EQ((string_body_end<kStop, false>(p, pos, s.size())), want)
      << "words, from " << pos << ": " << testing::PrintToString(s);
  EXPECT_EQ((string_body_end<kStop>(s.data() + pos, s.data() + s.size()) - s.data()),
            static_cast<std::ptrdiff_t>(want));
}

TEST(StringBody, StopsAtEachStoppingByteAtEveryOffset) {
  // The quote, the backslash, and bytes next to the class edges: 0x1F stops and 0x20 not, 0x7F
  // never, 0x80 and 0xFF only when UTF-8 is read.
  for (const int stop : {0x22, 0x5C, 0x00, 0x0A, 0x1F, 0x20, 0x7F, 0x80, 0xC3, 0xFF}) {
    for (std::size_t len = 0; len < 40; ++len) {
      std::string s(len, 'a');
      s.push_back(static_cast<char>(stop));
      s.append("tail");
      for (std::size_t pos : {std::size_t{0}, std::size_t{1}, len}) {
        expect_both_paths<StringStop::specials>(s, pos);
        expect_both_paths<StringStop::specials_and_utf8>(s, pos);
      }
      // No stop at all: the run ends with the input, whatever its length.
      const std::string plain(len, 'z');
      expect_both_paths<StringStop::specials>(plain, 0);
      expect_both_paths<StringStop::specials_and_utf8>(plain, 0);
    }
  }
}

TEST(StringBody, MatchesPlainLoopOnRandomBytes) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; ++i) {
    std::string s(static_cast<std::size_t>(rng() % 70), '\0');
    // Mostly plain bytes, so that runs span several blocks.
    for (char& c : s) c = static_cast<char>(rng() % 8 == 0 ? rng() : 'a' + rng() % 26);
    const std::size_t pos = s.empty() ? 0 : static_cast<std::size_t>(rng() % s.size());
    expect_both_paths<StringStop::specials>(s, pos);
    expect_both_paths<StringStop::specials_and_utf8>(s, pos);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace support
