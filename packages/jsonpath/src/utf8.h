// Strict UTF-8 decoding of single code points: support::utf8_sequence_length checks the bytes,
// support::append_utf8 encodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/utf8.h"

namespace jsonpath::detail {

// Decodes the code point at s[i]; returns its byte length, or 0 for an invalid sequence
// (overlong forms, surrogates and values above U+10FFFF included).
inline std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
  const char* p = s.data() + i;
  const std::size_t n = support::utf8_sequence_length(p, s.data() + s.size());
  if (n == 0) return 0;
  const auto b = [p](std::size_t k) { return static_cast<unsigned char>(p[k]); };
  char32_t v = n == 1 ? b(0) : b(0) & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) v = (v << 6) | (b(k) & 0x3F);
  cp = v;
  return n;
}

}  // namespace jsonpath::detail
