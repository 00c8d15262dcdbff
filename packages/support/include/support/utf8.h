// UTF-8 in one place: the well-formed sequences of RFC 3629 (the one validator the reader, the
// engine, the JSONPath parser and the charset decoding check bytes with) and the encoding of one
// code point (the one encoder they all append with).
#pragma once

#include <cstddef>
#include <cstdint>

namespace support {

// What a byte allows as the start of a sequence: its length (0 when it cannot start one) and the
// range of the byte after it. The ranges leave out overlong forms (E0, F0), surrogates (ED) and
// values above U+10FFFF (F4); every later byte is 80..BF.
struct Utf8Lead {
  std::uint8_t length = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
};

constexpr Utf8Lead utf8_lead(unsigned char c) noexcept {
  if (c < 0x80) return {1, 0, 0};
  if (c < 0xC2) return {};
  if (c < 0xE0) return {2};
  if (c < 0xF0)
    return {3, std::uint8_t(c == 0xE0 ? 0xA0 : 0x80), std::uint8_t(c == 0xED ? 0x9F : 0xBF)};
  if (c < 0xF5)
    return {4, std::uint8_t(c == 0xF0 ? 0x90 : 0x80), std::uint8_t(c == 0xF4 ? 0x8F : 0xBF)};
  return {};
}

// The length of the well-formed UTF-8 sequence that starts at `p` (before `end`), or 0 when none
// starts there; a sequence cut off by `end` is none.
constexpr std::size_t utf8_sequence_length(const char* p, const char* end) noexcept {
  const auto at = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  const Utf8Lead lead = utf8_lead(at(0));
  if (lead.length <= 1) return lead.length;
  if (static_cast<std::size_t>(end - p) < lead.length) return 0;
  if (at(1) < lead.lo || at(1) > lead.hi) return 0;
  for (std::size_t k = 2; k < lead.length; ++k) {
    if ((at(k) & 0xC0) != 0x80) return 0;
  }
  return lead.length;
}

// Writes the UTF-8 form of `cp` (at most U+10FFFF) to `out` (room for 4 bytes) and returns its
// length, 1 to 4.
// Surrogate code points are encoded like any other; callers that must not produce them (JSON
// escapes pair them first) check before.
constexpr std::size_t encode_utf8(char32_t cp, char* out) noexcept {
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
