// Unicode White_Space in UTF-8 text: what counts as a blank name, path or text.
#pragma once

#include <cstddef>
#include <string_view>

namespace support {

// The characters with the Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// True when `text` (valid UTF-8) is empty or made only of White_Space characters. A sequence cut
// off at the end is read as far as it goes, never past the end.
constexpr bool is_blank(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra && at < text.size(); ++i) {
      c = (c << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    if (!is_white_space(c)) return false;
  }
  return true;
}

}  // namespace support
