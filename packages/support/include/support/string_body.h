// The run of a JSON string body that needs no attention: every byte but the quote, the
// backslash and the control bytes below 0x20 (and, for readers that validate UTF-8, the bytes
// from 0x80 up). Sixteen bytes at a time with SSE2 where the target has it, eight-byte words
// elsewhere; both stop at exactly the byte a plain loop would stop at.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/byte_skip.h"

namespace support {

// Which bytes end the run.
enum class StringStop : std::uint8_t {
  specials,           // '"', '\\' and bytes below 0x20
  specials_and_utf8,  // those and every byte from 0x80 up
};

inline constexpr bool kVectorStringBody = kVectorBytes;

template <StringStop kStop>
constexpr bool stops_string_body(unsigned char c) {
  return c == '"' || c == '\\' || c < 0x20 || (kStop == StringStop::specials_and_utf8 && c >= 0x80);
}

#if defined(__SSE2__)
// The bytes of a sixteen-byte block that stop the run, as 0xFF lanes.
template <StringStop kStop = StringStop::specials_and_utf8>
inline __m128i string_body_stops(__m128i v) {
  __m128i low;
  if constexpr (kStop == StringStop::specials_and_utf8) {
    // Signed compare: bytes from 0x80 up are negative, so one test takes them and controls.
    low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  } else {
    const __m128i control_max = _mm_set1_epi8(0x1F);
    low = _mm_cmpeq_epi8(_mm_max_epu8(v, control_max), control_max);
  }
  return _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
      low);
}
#endif

// The first position at or after `pos` (and before `n`) whose byte stops the run, or `n`.
// `kVector` false takes the word-at-a-time path whatever the target offers.
template <StringStop kStop, bool kVector = kVectorStringBody>
inline std::size_t string_body_end(const unsigned char* p, std::size_t pos, std::size_t n) {
#if defined(__SSE2__)
  if constexpr (kVector) {
    pos = skip_blocks(p, pos, n, [](__m128i v) { return string_body_stops<kStop>(v); });
  }
#endif
  if constexpr (!kVector) {
    // The has-zero trick flags a word holding a stopping byte (it may flag extra bytes above a
    // true hit, never a word without one); the byte loop below then finds which.
    pos = skip_words(p, pos, n, [](std::uint64_t w) {
      constexpr std::uint64_t kOnes = 0x0101010101010101ull;
      constexpr std::uint64_t kHigh = 0x8080808080808080ull;
      const std::uint64_t q = w ^ (kOnes * '"');
      const std::uint64_t b = w ^ (kOnes * '\\');
      std::uint64_t hit = ((q - kOnes) & ~q) | ((b - kOnes) & ~b) | ((w - kOnes * 0x20) & ~w);
      if constexpr (kStop == StringStop::specials_and_utf8) hit |= w;
      return (hit & kHigh) == 0;
    });
  }
  while (pos < n && !stops_string_body<kStop>(p[pos])) ++pos;
  return pos;
}

// The same over a char range: the first stopping byte in [p, end), or `end`.
template <StringStop kStop, bool kVector = kVectorStringBody>
inline const char* string_body_end(const char* p, const char* end) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(p);
  return p + string_body_end<kStop, kVector>(bytes, 0, static_cast<std::size_t>(end - p));
}

}  // namespace support
