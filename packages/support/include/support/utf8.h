// UTF-8 encoding of one code point: the one encoder the reader, the engine and the JSONPath
// parser append decoded escapes with.
#pragma once

#include <cstddef>

namespace support {

// Writes the UTF-8 form of `cp` (at most U+10FFFF) into `out` and returns its length, 1 to 4.
// Surrogate code points are encoded like any other; callers that must not produce them (JSON
// escapes pair them first) check before.
constexpr std::size_t encode_utf8(char32_t cp, char (&out)[4]) noexcept {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Appends the UTF-8 form of `cp` to `out`: a std::string, or any buffer with push_back(char) and
// append(const char*, size_t).
template <typename Out>
void append_utf8(Out& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  char bytes[4];
  out.append(bytes, encode_utf8(cp, bytes));
}

}  // namespace support
