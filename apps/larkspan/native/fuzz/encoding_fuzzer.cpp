// Any bytes in any supported encoding: detection and decoding never crash, decoding yields valid
// UTF-8 (for UTF-16 and UTF-32 the same as ICU's), and the display cut never ends inside a
// character.
//
// Input: one byte choosing the encoding (or detection), then the file's bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "documents/encoding.h"

namespace {

constexpr std::array<std::string_view, 9> kEncodings = {
    "UTF-8",     "UTF-16LE",     "UTF-16BE",   "UTF-32LE", "UTF-32BE",
    "Shift_JIS", "windows-1252", "ISO-8859-2", "GBK",
};

// Whether `text` is well-formed UTF-8 (RFC 3629), checked the slow and obvious way.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      n = 1;
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4;
      cp = b & 0x07;
    } else
      return false;
    if (i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  namespace enc = larkspan::encoding;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string encoding;
  if (data[0] < kEncodings.size()) {
    encoding = kEncodings[data[0]];
  } else if (auto bom = enc::sniff_bom(bytes)) {
    encoding = bom->encoding;
  } else {
    encoding = enc::detect(bytes.substr(0, enc::kSampleBytes));
  }
  auto text = enc::decode(bytes, encoding);
  if (!text) {
    if (text.error().empty()) std::abort();
    return 0;
  }
  if (!valid_utf8(*text)) std::abort();
  // UTF-16 and UTF-32 are decoded by a decoder of the program's own, which must agree with ICU.
  if (encoding.starts_with("UTF-16") || encoding.starts_with("UTF-32")) {
    auto icu = enc::Decoder::create_icu(encoding);
    std::string reference;
    if (!icu || !icu->feed(bytes, true, reference) || reference != *text) std::abort();
  }
  for (std::size_t max : {std::size_t{0}, std::size_t{1}, std::size_t{5}, text->size() / 2}) {
    const std::string_view cut = enc::utf8_prefix(*text, max);
    if (cut.size() > max || !valid_utf8(cut)) std::abort();
  }
  return 0;
}
