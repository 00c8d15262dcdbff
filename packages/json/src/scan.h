// Byte scanning helpers of the reader: whitespace, digits and UTF-8 validation (the run over
// plain string bytes is support/string_body.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace json {

inline bool is_json_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

inline bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

// Skips ASCII digits, eight at a time where the text allows.
inline const char* skip_digits(const char* p, const char* end) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (end - p >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    // Digits become 0..9; a byte above 9 sets its top bit in (a + 0x76) | a. Carries run only
    // upwards from a non-digit, so the lowest flagged byte is exact.
    const std::uint64_t a = v ^ 0x3030303030303030ull;
    const std::uint64_t m = ((a + 0x7676767676767676ull) | a) & 0x8080808080808080ull;
    if (m != 0) return p + (__builtin_ctzll(m) >> 3);
    p += 8;
  }
#endif
  while (p != end && is_digit(*p)) ++p;
  return p;
}

// Length of the well-formed UTF-8 sequence (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF) that starts at `p`, or 0 when there is none.
inline std::size_t utf8_sequence_length(const char* p, const char* end) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  const auto cont = [&](std::size_t i) { return (at(i) & 0xC0) == 0x80; };
  const std::size_t avail = static_cast<std::size_t>(end - p);
  const unsigned char c = at(0);
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;
  if (c < 0xE0) return avail >= 2 && cont(1) ? 2 : 0;
  if (c < 0xF0) {
    if (avail < 3 || !cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && at(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && at(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c < 0xF5) {
    if (avail < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && at(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && at(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace json
