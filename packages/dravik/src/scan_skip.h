// Block-wise skipping for the scanner. Each function returns the first position at or after
// `pos` (and before `n`) that the plain byte loop would stop at, or `n`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dravik {

#if defined(__SSE2__)
inline constexpr bool kHaveSimdSkip = true;
#else
inline constexpr bool kHaveSimdSkip = false;
#endif

constexpr bool is_string_special(std::uint8_t c) {
  return c == '"' || c == '\\' || c < 0x20;
}

// 8-byte words: flags a word that holds a quote, a backslash or a byte below 0x20. The classic
// has-zero trick may flag extra bytes above a true hit, never a word without one.
inline bool word_has_string_special(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t quote = w ^ (kOnes * '"');
  const std::uint64_t slash = w ^ (kOnes * '\\');
  const std::uint64_t t =
      ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((w - kOnes * 0x20) & ~w);
  return (t & kHigh) != 0;
}

template <bool kSimd>
inline std::size_t find_string_special(const std::uint8_t* p, std::size_t pos, std::size_t n) {
#if defined(__SSE2__)
  if constexpr (kSimd) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('\\');
    const __m128i below = _mm_set1_epi8(0x1F);
    while (pos + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
      const __m128i hit =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                       _mm_cmpeq_epi8(_mm_min_epu8(v, below), v));
      const int mask = _mm_movemask_epi8(hit);
      if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
      pos += 16;
    }
  }
#endif
  if constexpr (!kSimd) {
    while (pos + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + pos, 8);
      if (word_has_string_special(w)) break;
      pos += 8;
    }
  }
  while (pos < n && !is_string_special(p[pos])) ++pos;
  return pos;
}

// Skips a run of spaces (indentation); other whitespace is left to the caller.
template <bool kSimd>
inline std::size_t skip_spaces(const std::uint8_t* p, std::size_t pos, std::size_t n) {
#if defined(__SSE2__)
  if constexpr (kSimd) {
    const __m128i space = _mm_set1_epi8(' ');
    while (pos + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
      const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, space));
      if (mask != 0xFFFF) return pos + static_cast<std::size_t>(__builtin_ctz(~mask));
      pos += 16;
    }
  }
#endif
  while (pos < n && p[pos] == ' ') ++pos;
  return pos;
}

}  // namespace dravik
