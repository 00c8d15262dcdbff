// Block-wise byte skipping shared by the scanners: the SSE2 sixteen-byte block loop, the runs of
// digits and of spaces, and the positions of one byte value. Each skip returns the first position
// at or after `pos` (and before `n`) that the plain byte loop would stop at, or `n`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace support {

#if defined(__SSE2__)
inline constexpr bool kVectorBytes = true;

// Steps sixteen bytes at a time while `stops` (a block to a byte mask, 0xFF where a byte stops
// the run) marks none. Returns the first marked position, or the start of the last partial
// block, where the caller's byte loop finishes.
template <class Stops>
inline std::size_t skip_blocks(const unsigned char* p, std::size_t pos, std::size_t n,
                               Stops stops) {
  while (pos + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
    const int mask = _mm_movemask_epi8(stops(v));
    if (mask != 0)
      return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
  return pos;
}
#else
inline constexpr bool kVectorBytes = false;
#endif

// Steps eight bytes at a time while `clear` (the word read at the position) says none of its
// bytes stops the run. Returns where the caller's byte loop takes over.
template <class Clear>
inline std::size_t skip_words(const unsigned char* p, std::size_t pos, std::size_t n, Clear clear) {
  while (pos + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + pos, 8);
    if (!clear(w)) break;
    pos += 8;
  }
  return pos;
}

// The positions of byte `c` in [p, p + n) as a mask per 64-byte block: `block(base, mask)` gets
// bit i set when p[base + i] is `c` (the last block's bits stop at `n`). Blocks without one are
// passed over at the cost of a compare, so long runs between hits cost what they read.
template <class Block>
inline void for_each_byte_block(const std::uint8_t* p, std::size_t n, std::uint8_t c, Block block) {
  std::size_t base = 0;
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi8(static_cast<char>(c));
  const auto bits = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return static_cast<std::uint64_t>(
        static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle))));
  };
  for (; base + 64 <= n; base += 64) {
    const std::uint64_t mask =
        bits(base) | bits(base + 16) << 16 | bits(base + 32) << 32 | bits(base + 48) << 48;
    if (mask != 0) block(base, mask);
  }
#endif
  while (base < n) {
    std::uint64_t mask = 0;
    const std::size_t end = n - base < 64 ? n - base : 64;
    for (std::size_t i = 0; i < end; ++i) mask |= static_cast<std::uint64_t>(p[base + i] == c) << i;
    if (mask != 0) block(base, mask);
    base += 64;
  }
}

constexpr bool is_digit_byte(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

// First position at or after `pos` that is not an ASCII digit, or `n`.
template <bool kSimd>
inline std::size_t skip_digits(const std::uint8_t* p, std::size_t pos, std::size_t n) {
#if defined(__SSE2__)
  if constexpr (kSimd) {
    // Signed compares: bytes from 0x80 up are negative, so never digits.
    pos = skip_blocks(p, pos, n, [](__m128i v) {
      const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
      return _mm_cmpeq_epi8(digit, _mm_setzero_si128());
    });
  }
#endif
  if constexpr (!kSimd) {
    // A byte is a digit when its high nibble is 3 both before and after adding 6. A carry out
    // of a byte comes only from a non-digit, so it can only disturb later bytes.
    pos = skip_words(p, pos, n, [](std::uint64_t w) {
      constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull;
      constexpr std::uint64_t kThree = 0x3030303030303030ull;
      return (((w & kHigh) ^ kThree) | (((w + 0x0606060606060606ull) & kHigh) ^ kThree)) == 0;
    });
  }
  while (pos < n && is_digit_byte(p[pos])) ++pos;
  return pos;
}

// Skips a run of spaces (indentation); other whitespace is left to the caller.
template <bool kSimd>
inline std::size_t skip_spaces(const std::uint8_t* p, std::size_t pos, std::size_t n) {
#if defined(__SSE2__)
  if constexpr (kSimd) {
    pos = skip_blocks(p, pos, n, [](__m128i v) {
      return _mm_cmpeq_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_setzero_si128());
    });
  }
#endif
  while (pos < n && p[pos] == ' ') ++pos;
  return pos;
}

}  // namespace support
