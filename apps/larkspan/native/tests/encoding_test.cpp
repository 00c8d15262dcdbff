// Charset detection and decoding into UTF-8.
#include "documents/encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace larkspan::encoding {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::string decoded(std::string_view bytes, std::string_view name) {
  auto r = decode(bytes, name);
  EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
  return r ? *r : std::string();
}

TEST(EncodingTest, ByteOrderMarks) {
  EXPECT_EQ(sniff_bom("\xEF\xBB\xBF{}")->encoding, "UTF-8");
  EXPECT_EQ(sniff_bom("\xEF\xBB\xBF")->length, 3u);
  EXPECT_EQ(sniff_bom("\xFF\xFE{")->encoding, "UTF-16LE");
  EXPECT_EQ(sniff_bom("\xFE\xFF")->encoding, "UTF-16BE");
  EXPECT_FALSE(sniff_bom("\xEF\xBB"));
  EXPECT_FALSE(sniff_bom("\xFF"));
  EXPECT_FALSE(sniff_bom("{}"));
}

TEST(EncodingTest, Utf8Sample) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii {\"a\":1}", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"cut at the end \xE2\x82", true},
      {"cut at the end \xF0", true},
      {"bad \xE2\x82 inside", false},
      {"lone \x80", false},
      {"overlong \xC0\xAF", false},
      {"surrogate \xED\xA0\x80", false},
      {"above U+10FFFF \xF4\x90\x80\x80", false},
      {std::string("{\0\"\0", 4), false},  // UTF-16 without a mark
      {"latin-1 caf\xE9!", false},
  };
  for (const auto& [sample, want] : cases) EXPECT_EQ(is_utf8_sample(sample), want) << sample;
}

TEST(EncodingTest, DetectsLegacyEncodings) {
  EXPECT_EQ(detect("{\"name\":\"plain\"}"), "UTF-8");
  // Long enough for the detector to be sure.
  std::string latin;
  for (int i = 0; i < 40; ++i) latin += "{\"caf\xE9\":\"d\xE9j\xE0 vu, tr\xE8s \xE9l\xE9gant\"}\n";
  EXPECT_EQ(detect(latin), "windows-1252");
  std::string sjis;
  // "日本語のテキスト" in Shift_JIS, repeated.
  for (int i = 0; i < 40; ++i) {
    sjis += "{\"t\":\"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\"}\n";
  }
  EXPECT_EQ(detect(sjis), "Shift_JIS");
  EXPECT_EQ(whatwg_name("ISO-8859-9"), "windows-1254");
  EXPECT_EQ(whatwg_name("GB18030"), "gb18030");
  EXPECT_EQ(whatwg_name("ISO-2022-KR"), "replacement");
  EXPECT_EQ(whatwg_name("IBM424_rtl"), "windows-1252");
}

TEST(EncodingTest, MalformedBytesNeverSwallowAscii) {
  struct Case {
    std::string bytes;
    std::string encoding;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"\x93\xfa{", "Shift_JIS", "\xE6\x97\xA5{"},
      {"\x82\x20\x42", "Shift_JIS", kFffd + " B"},
      {"\x81\x7f\x42", "Shift_JIS",
       kFffd + "\x7f"
               "B"},
      {"\xa0\x42", "Shift_JIS", kFffd + "B"},
      {"\x82\"}", "Shift_JIS", kFffd + "\"}"},
      {"x\x82", "Shift_JIS", "x" + kFffd},
      {"\x81\x20\x42", "gb18030", kFffd + " B"},
      {"\x81\x30\x20\x42", "gb18030", kFffd + "0 B"},
      {"\x81\x30\x81\x30\x41", "gb18030",
       "\xC2\x80"
       "A"},
      {"\xff\x42", "gb18030", kFffd + "B"},
      {"\xa4\x22\x5d", "Big5", kFffd + "\"]"},
      {"\xb0\x22", "EUC-KR", kFffd + "\""},
      {"\xa4\x7d", "EUC-JP", kFffd + "}"},
      {"\xe2\x82\x41\xf0\x9f\x98\xff\x42", "UTF-8", kFffd + "A" + kFffd + kFffd + "B"},
      {std::string("\x00\xd8\x41\x00\x42", 5), "UTF-16LE", kFffd + "A" + kFffd},
      {std::string("\x00\x41\xd8\x3d\xde\x00", 6), "UTF-16BE", "A\xF0\x9F\x98\x80"},
      {"\x81\x8d", "windows-1252", "\xC2\x81\xC2\x8D"},
      {"\xaa", "windows-1253", kFffd},
      {"anything", "replacement", kFffd},
      {"", "replacement", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.bytes, c.encoding), c.want) << c.encoding;
}

TEST(EncodingTest, UnknownEncodingFails) {
  auto r = decode("x", "no-such-encoding");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unsupported encoding no-such-encoding");
}

// Input read in small pieces decodes exactly as in one piece, also where a piece ends inside a
// sequence or a stateful encoding's escape.
TEST(EncodingTest, DecodingInPiecesMatchesDecodingWhole) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"UTF-16LE", std::string("{\0\x3D\xD8\x00\xDE\xAC\x20\x00\xDC:\0x", 13)},  // pair, lone, odd
      {"UTF-16BE", std::string("\0{\xD8\x3D\xDE\x00\xD8\x00\0}", 10)},
      {"UTF-32BE", std::string("\0\0\0[\0\x01\xF6\x00\0\x11\0\0\0\0", 14)},
      {"UTF-8", "caf\xC3\xA9 \xF0\x9F\x98\x80 bad \xE2\x82 end \xF0\x9F"},
      {"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA\xB1 \x82"},
      {"gb18030", "\x81\x30\x81\x30\xD6\xD0\x95\x32\x82\x36 \x81"},
      {"ISO-2022-JP", "a\x1B$B\x46\x7C\x4B\x5C\x1B(Bz"},
      {"windows-1252", "caf\xE9 \x80"},
      {"replacement", "anything"},
  };
  for (const auto& [name, bytes] : cases) {
    const std::string whole = decoded(bytes, name);
    for (std::size_t piece : {1u, 2u, 3u, 5u}) {
      auto r = decode_pieces(bytes.size(), name, [&](std::uint64_t at, std::size_t length) {
        return support::Result<std::string_view>(
            std::string_view(bytes).substr(at, std::min(length, piece)));
      });
      ASSERT_TRUE(r) << name << ": " << r.error();
      EXPECT_EQ(*r, whole) << name << " in pieces of " << piece;
    }
  }
}

// Runs of mostly ASCII units (U+0000 to U+007F) in `name`'s width and byte order between a few
// bytes likely to be malformed, so that the ASCII fast path of the UTF decoders starts and stops at
// every alignment and next to every kind of bad unit.
std::string ascii_runs_between(std::mt19937& random, std::string_view name,
                               std::span<const unsigned char> odd_bytes) {
  const std::size_t width = name.starts_with("UTF-16") ? 2 : 4;
  const bool big_endian = name.ends_with("BE");
  std::string bytes;
  for (int segment = random() % 6; segment >= 0; --segment) {
    for (std::size_t units = random() % 40; units > 0; --units) {
      std::string unit(width, '\0');
      unit[big_endian ? width - 1 : 0] = static_cast<char>(random() % 0x80);
      // Now and then one byte of the unit is changed, so that a unit just beyond ASCII (U+0080,
      // U+0100, U+8000, ...) sits at any place in a run.
      if (random() % 24 == 0) {
        unit[random() % width] = static_cast<char>(odd_bytes[random() % odd_bytes.size()]);
      }
      bytes += unit;
    }
    for (std::size_t odd = random() % 7; odd > 0; --odd) {
      bytes += static_cast<char>(odd_bytes[random() % odd_bytes.size()]);
    }
  }
  return bytes;
}

// UTF-16 and UTF-32 have a decoder of their own; on any bytes, given whole or in pieces, it
// agrees with ICU's converter, whose malformed-input handling follows the Encoding Standard's
// decoders.
TEST(EncodingTest, UtfDecodersAgreeWithIcu) {
  std::mt19937 random(20261216);
  // Bytes that make surrogates, values above U+10FFFF, ASCII and NULs likely.
  constexpr unsigned char kBytes[] = {0x00, 0x00, 0x41, 0x7F, 0x80, 0xD8, 0xDB, 0xDC,
                                      0xDF, 0x10, 0x11, 0x20, 0xAC, 0xFF, 0x01, 0x3D};
  for (std::string_view name : {"UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"}) {
    for (int round = 0; round < 800; ++round) {
      std::string bytes;
      if (round % 2 == 0) {
        bytes.assign(random() % 24, '\0');
        for (char& b : bytes) b = static_cast<char>(kBytes[random() % std::size(kBytes)]);
      } else {
        bytes = ascii_runs_between(random, name, kBytes);
      }
      std::string icu;
      auto reference = Decoder::create_icu(name);
      ASSERT_TRUE(reference) << name;
      ASSERT_TRUE(reference->feed(bytes, true, icu));
      for (bool pieces : {false, true}) {
        std::string ours;
        auto fast = Decoder::create(name);
        ASSERT_TRUE(fast) << name;
        std::string_view rest = bytes;
        do {
          const std::size_t cut =
              pieces ? std::min<std::size_t>(rest.size(), random() % 70) : rest.size();
          ASSERT_TRUE(fast->feed(rest.substr(0, cut), cut == rest.size(), ours));
          rest.remove_prefix(cut);
        } while (!rest.empty());
        ASSERT_EQ(ours, icu) << name << (pieces ? " in pieces" : "") << " on "
                             << ::testing::PrintToString(bytes);
      }
    }
  }
}

// A text above the limit is refused while it is being measured: the input is read once, and
// nothing is kept of it; one at the limit is decoded whole.
TEST(EncodingTest, TextAboveTheLimitIsRefusedWhileMeasured) {
  struct Case {
    std::string_view encoding;
    std::string bytes;
    std::uint64_t decoded_size;
  };
  const Case cases[] = {
      {"windows-1252", std::string(40, '\x80'), 120},  // each byte U+20AC
      {"UTF-16LE", std::string("a\0\xAC\x20", 4), 4},  // 1 + 3 bytes
      {"Shift_JIS", std::string(10, '\xB1'), 30},      // half-width katakana
      {"UTF-32LE", std::string("a\0\0\0\x00\xF6\x01\x00", 8), 5},
  };
  for (const Case& c : cases) {
    std::uint64_t delivered = 0;
    const PieceReader read = [&](std::uint64_t at, std::size_t length) {
      const std::string_view piece =
          std::string_view(c.bytes).substr(at, std::min<std::size_t>(length, 2));
      delivered += piece.size();
      return support::Result<std::string_view>(piece);
    };
    auto fits = decode_pieces(c.bytes.size(), c.encoding, read, c.decoded_size);
    ASSERT_TRUE(fits) << c.encoding << ": " << fits.error();
    EXPECT_EQ(fits->size(), c.decoded_size) << c.encoding;
    delivered = 0;
    auto refused = decode_pieces(c.bytes.size(), c.encoding, read, c.decoded_size - 1);
    ASSERT_FALSE(refused) << c.encoding;
    EXPECT_EQ(refused.error(), "decoded text is larger than the 4 GiB limit");
    EXPECT_LE(delivered, c.bytes.size()) << c.encoding << " was read more than once";
  }
}

// A reader's failure ends the decoding with its text.
TEST(EncodingTest, ReaderFailureIsPassedOn) {
  auto r = decode_pieces(10, "UTF-16LE", [](std::uint64_t, std::size_t) {
    return support::Result<std::string_view>(
        support::error("cannot read file: I/O error (os error 5)"));
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cannot read file: I/O error (os error 5)");
}

// Every single-byte encoding decodes each byte as the Encoding Standard's index says.
TEST(EncodingTest, SingleByteEncodingsMatchTheIndexes) {
  const std::filesystem::path dir =
      std::filesystem::path(LARKSPAN_SHARED_DIR) / "testdata" / "whatwg-encoding";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no index files at " << dir;
  const char* names[] = {"IBM866",       "ISO-8859-2",   "ISO-8859-3",    "ISO-8859-4",
                         "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",    "ISO-8859-8",
                         "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",   "ISO-8859-15",
                         "ISO-8859-16",  "KOI8-R",       "KOI8-U",        "macintosh",
                         "windows-874",  "windows-1250", "windows-1251",  "windows-1252",
                         "windows-1253", "windows-1254", "windows-1255",  "windows-1256",
                         "windows-1257", "windows-1258", "x-mac-cyrillic"};
  for (const std::string name : names) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::ifstream in(dir / ("index-" + lower + ".txt"));
    ASSERT_TRUE(in) << name;
    std::map<int, unsigned> index;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      int pointer = 0;
      std::string code;
      fields >> pointer >> code;
      index[pointer] = static_cast<unsigned>(std::stoul(code, nullptr, 16));
    }
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string out = decoded(all, name);
    // Decode the result back to code points and compare byte by byte.
    std::size_t at = 0;
    for (int b = 0; b < 256; ++b) {
      unsigned cp = static_cast<unsigned char>(out[at]);
      int extra = cp < 0x80 ? 0 : (cp < 0xE0 ? 1 : 2);
      cp &= extra == 0 ? 0x7F : (extra == 1 ? 0x1F : 0x0F);
      for (int k = 1; k <= extra; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(out[at + k]) & 0x3F);
      at += 1 + static_cast<std::size_t>(extra);
      const unsigned want =
          b < 0x80 ? static_cast<unsigned>(b) : (index.count(b - 0x80) ? index[b - 0x80] : 0xFFFDu);
      EXPECT_EQ(cp, want) << name << " byte " << b;
    }
  }
}

}  // namespace
}  // namespace larkspan::encoding
