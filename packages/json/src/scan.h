// Byte scanning helpers of the reader: whitespace, digits and UTF-8 validation (the run over
// plain string bytes is support/string_body.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/utf8.h"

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

using support::utf8_sequence_length;

}  // namespace json
