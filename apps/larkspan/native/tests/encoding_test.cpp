// Charset detection and decoding into UTF-8.
#include "documents/encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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
