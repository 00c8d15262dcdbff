// The candidate scan of a plain-text search: the needle's probe and the portable, SSE2 and AVX2
// loops over the raw bytes, the widest the machine has chosen at run time.
#include "search_candidates.h"

#include <algorithm>
#include <cstring>

#include "dravik/search.h"
#include "utf8.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace dravik {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The needle and its fold masks as bytes, read once per call.
struct Probe {
  // Points into the CandidateScan, which must outlive the probe.
  const std::uint8_t* needle;
  // One mask byte per needle byte: 0x20 under a lowercase ASCII letter in ascii_fold mode, zero
  // otherwise.
  const std::uint8_t* fold;
  std::size_t size;

  explicit Probe(const CandidateScan& scan)
      : needle(reinterpret_cast<const std::uint8_t*>(scan.needle.data())),
        fold(reinterpret_cast<const std::uint8_t*>(scan.fold.data())),
        size(scan.needle.size()) {}

  // Compares the needle at `pos` with each text byte ORed with its mask, so with mask 0x20 both
  // 'A' (0x41) and 'a' (0x61) become 0x61 and match 'a'. A needle longer than the bytes left
  // before `end` never matches, so no byte at or past `end` is read.
  bool needle_at(const std::uint8_t* p, std::size_t pos, std::size_t end) const {
    if (size > end - pos) return false;
    for (std::size_t j = 0; j < size; ++j) {
      if ((p[pos + j] | fold[j]) != needle[j]) return false;
    }
    return true;
  }
};

// Only the bytes and ascii_fold modes keep a needle; escapes and non_ascii clear it in
// plan_candidate_scan.
template <CandidateMode M>
constexpr bool has_needle() {
  return M == CandidateMode::bytes || M == CandidateMode::ascii_fold;
}

// These two lead-byte pairs count as candidates in ascii_fold mode whatever the needle holds.
constexpr bool is_folding_pair(std::uint8_t a, std::uint8_t b) {
  return (a == 0xC4 && b == 0xB0) || (a == 0xE2 && b == 0x84);
}

// The definition of a candidate, one position at a time.
template <CandidateMode M>
bool candidate_at(const Probe& probe, const std::uint8_t* p, std::size_t pos, std::size_t end) {
  // Callers keep pos < end, so this read stays inside the range.
  const std::uint8_t c = p[pos];
  // An escape byte is a candidate in every mode.
  if (c == kEscapeByte) return true;
  if constexpr (M == CandidateMode::escapes) {
    return false;
  } else if constexpr (M == CandidateMode::non_ascii) {
    return c >= 0x80;
  } else {
    if constexpr (M == CandidateMode::ascii_fold) {
      // The pair needs a second byte before `end`; a lead byte at the last position is judged by
      // the needle alone.
      if (pos + 1 < end && is_folding_pair(c, p[pos + 1])) return true;
    }
    return probe.needle_at(p, pos, end);
  }
}

template <CandidateMode M>
std::size_t scalar_from(const Probe& probe, const std::uint8_t* p, std::size_t pos,
                        std::size_t end) {
  // Reference loop: every position is tested exactly, and `end` means no candidate.
  for (; pos < end; ++pos) {
    if (candidate_at<M>(probe, p, pos, end)) return pos;
  }
  return end;
}

// Word at a time: a word is looked at byte by byte only when one of its bytes may start a
// candidate. The has-zero trick may flag extra bytes above a true one, never a word without one.
template <CandidateMode M>
std::size_t portable_from(const Probe& probe, const std::uint8_t* p, std::size_t pos,
                          std::size_t end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  // Nonzero when some byte of `w` equals `b`. It may flag extra bytes, but the byte-by-byte loop
  // below checks every byte of a flagged word anyway, so those only cost time.
  auto has_byte = [](std::uint64_t w, std::uint8_t b) {
    const std::uint64_t x = w ^ (kOnes * b);
    return (x - kOnes) & ~x & kHigh;
  };
  // ORing the mask into every lane folds the word's bytes the way the needle's first byte is
  // folded, so one compare finds 'K' and 'k' alike; zero in modes without a needle.
  const std::uint64_t first_fold = has_needle<M>() ? kOnes * probe.fold[0] : 0;
  while (pos + 8 <= end) {
    std::uint64_t w;
    std::memcpy(&w, p + pos, 8);
    std::uint64_t flags = has_byte(w, kEscapeByte);
    if constexpr (M == CandidateMode::non_ascii) {
      // A set high bit marks a byte of 0x80 or above.
      flags |= w & kHigh;
    } else if constexpr (M != CandidateMode::escapes) {
      flags |= has_byte(w | first_fold, probe.needle[0]);
      if constexpr (M == CandidateMode::ascii_fold) flags |= has_byte(w, 0xC4) | has_byte(w, 0xE2);
    }
    if (flags == 0) {
      pos += 8;
      continue;
    }
    // Stops at the first exact candidate in the word; a word with flags but none moves on by 8.
    for (const std::size_t stop = pos + 8; pos < stop; ++pos) {
      if (candidate_at<M>(probe, p, pos, end)) return pos;
    }
  }
  // Fewer than 8 bytes remain here.
  return scalar_from<M>(probe, p, pos, end);
}

#if defined(__SSE2__)
// 64 positions a step. `flags` marks every position of a step where a candidate may start: a
// backslash; the needle's first and last bytes at their distance; the lead byte of a folding
// pair; a high byte. Marked positions are then checked one by one, in order. `reach` is how far
// past the step's 64 positions `flags` reads.
template <CandidateMode M, typename Flags>
[[gnu::always_inline]] inline std::size_t step_blocks(const Probe& probe, const std::uint8_t* p,
                                                      std::size_t pos, std::size_t end,
                                                      std::size_t reach, Flags flags) {
  // Each step reads up to 64 + reach bytes from `pos`, so the loop stops while that many remain;
  // with a 5-byte needle (reach 4) a step needs 68. The rest goes to the word loop. next_candidate
  // keeps pos < end, so the subtraction cannot wrap.
  while (end - pos >= 64 + reach) {
    // Clearing the lowest set bit each time visits marked positions in ascending order, so the
    // first one confirmed is the earliest candidate of the step.
    for (std::uint64_t mask = flags(p + pos); mask != 0; mask &= mask - 1) {
      const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctzll(mask));
      if (candidate_at<M>(probe, p, at, end)) return at;
    }
    pos += 64;
  }
  return portable_from<M>(probe, p, pos, end);
}

// Distance from a position to the needle's last byte (0 without a needle).
template <CandidateMode M>
std::size_t last_offset(const Probe& probe) {
  return has_needle<M>() ? probe.size - 1 : 0;
}

// Four 16-byte vectors make one 64-bit mask, bit i standing for position at + i.
template <CandidateMode M>
std::size_t sse2_from(const Probe& probe, const std::uint8_t* p, std::size_t pos, std::size_t end) {
  const std::size_t last = last_offset<M>(probe);
  const __m128i escape = _mm_set1_epi8(static_cast<char>(kEscapeByte));
  const __m128i first_byte = _mm_set1_epi8(static_cast<char>(probe.needle[0]));
  const __m128i first_fold = _mm_set1_epi8(static_cast<char>(probe.fold[0]));
  // In modes without a needle `last` is 0, so this is the same byte as the first.
  const __m128i last_byte = _mm_set1_epi8(static_cast<char>(probe.needle[last]));
  const __m128i last_fold = _mm_set1_epi8(static_cast<char>(probe.fold[last]));
  const __m128i lead_c4 = _mm_set1_epi8(static_cast<char>(0xC4));
  const __m128i lead_e2 = _mm_set1_epi8(static_cast<char>(0xE2));
  auto flags16 = [&](const std::uint8_t* at) -> std::uint64_t {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i m = _mm_cmpeq_epi8(v, escape);
    if constexpr (M == CandidateMode::non_ascii) {
      m = _mm_or_si128(m, v);  // only the high bits count
    } else if constexpr (has_needle<M>()) {
      // The vector read `last` bytes further on, so lane i holds the byte where the needle would
      // end if it started at lane i.
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + last));
      // A position is marked only when both its first and its last byte match after folding; the
      // bytes between are left to needle_at.
      m = _mm_or_si128(m, _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, first_fold), first_byte),
                                        _mm_cmpeq_epi8(_mm_or_si128(w, last_fold), last_byte)));
      if constexpr (M == CandidateMode::ascii_fold) {
        m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, lead_c4), _mm_cmpeq_epi8(v, lead_e2)));
      }
    }
    // Narrowed to 16 bits so the shifts in the caller do not carry sign bits into other lanes.
    return static_cast<std::uint16_t>(_mm_movemask_epi8(m));
  };
  return step_blocks<M>(probe, p, pos, end, last, [&](const std::uint8_t* at) {
    return flags16(at) | flags16(at + 16) << 16 | flags16(at + 32) << 32 | flags16(at + 48) << 48;
  });
}

// The same marks as sse2_from, 32 positions a vector.
template <CandidateMode M>
[[gnu::target("avx2")]] std::size_t avx2_from(const Probe& probe, const std::uint8_t* p,
                                              std::size_t pos, std::size_t end) {
  const std::size_t last = last_offset<M>(probe);
  const __m256i escape = _mm256_set1_epi8(static_cast<char>(kEscapeByte));
  const __m256i first_byte = _mm256_set1_epi8(static_cast<char>(probe.needle[0]));
  const __m256i first_fold = _mm256_set1_epi8(static_cast<char>(probe.fold[0]));
  const __m256i last_byte = _mm256_set1_epi8(static_cast<char>(probe.needle[last]));
  const __m256i last_fold = _mm256_set1_epi8(static_cast<char>(probe.fold[last]));
  const __m256i lead_c4 = _mm256_set1_epi8(static_cast<char>(0xC4));
  const __m256i lead_e2 = _mm256_set1_epi8(static_cast<char>(0xE2));
  // Lambdas do not take their function's target; each says it.
  auto flags32 = [&](const std::uint8_t* at) __attribute__((target("avx2")))->std::uint64_t {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i m = _mm256_cmpeq_epi8(v, escape);
    if constexpr (M == CandidateMode::non_ascii) {
      m = _mm256_or_si256(m, v);  // only the high bits count
    } else if constexpr (has_needle<M>()) {
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + last));
      m = _mm256_or_si256(
          m, _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(v, first_fold), first_byte),
                              _mm256_cmpeq_epi8(_mm256_or_si256(w, last_fold), last_byte)));
      if constexpr (M == CandidateMode::ascii_fold) {
        m = _mm256_or_si256(
            m, _mm256_or_si256(_mm256_cmpeq_epi8(v, lead_c4), _mm256_cmpeq_epi8(v, lead_e2)));
      }
    }
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
  };
  return step_blocks<M>(
      probe, p, pos, end, last, [&](const std::uint8_t* at) __attribute__((target("avx2"))) {
        // Two 32-lane masks make the same 64-bit layout as the SSE2 loop.
        return flags32(at) | flags32(at + 32) << 32;
      });
}

bool have_avx2() {
  // Queried once; later calls reuse the stored answer.
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

template <CandidateMode M>
std::size_t next_in_mode(const Probe& probe, const std::uint8_t* p, std::size_t pos,
                         std::size_t end, CandidateLoop loop) {
#if defined(__SSE2__)
  // widest uses AVX2 when the CPU has it and falls back to SSE2 otherwise; sse2 always uses SSE2.
  // Without SSE2 at build time every choice runs the portable loop.
  if (loop == CandidateLoop::widest && have_avx2()) return avx2_from<M>(probe, p, pos, end);
  if (loop != CandidateLoop::portable) return sse2_from<M>(probe, p, pos, end);
#else
  (void)loop;
#endif
  return portable_from<M>(probe, p, pos, end);
}

}  // namespace

std::optional<CandidateScan> plan_candidate_scan(const SearchOptions& options) {
  // No plan sends the caller to its node-by-node pass, as for regex and empty queries.
  if (options.regex || options.query.empty()) return std::nullopt;
  CandidateScan scan;
  scan.needle = options.case_sensitive ? options.query : lowercase_full(options.query);
  // Lowercasing may leave an empty needle, and a needle found inside kReplacement is refused too;
  // both fall back to the node-by-node pass.
  if (scan.needle.empty() || kReplacement.find(scan.needle) != std::string_view::npos) {
    return std::nullopt;
  }
  // A quote or control byte in the needle selects escapes mode: the needle is dropped and only
  // escape bytes are candidates.
  if (std::any_of(scan.needle.begin(), scan.needle.end(),
                  [](char c) { return c == '"' || static_cast<unsigned char>(c) < 0x20; })) {
    scan.mode = CandidateMode::escapes;
    scan.needle.clear();
  } else if (options.case_sensitive) {
    scan.mode = CandidateMode::bytes;
    // Zero masks make the needle compare exact bytes.
    scan.fold.assign(scan.needle.size(), '\0');
  } else if (is_ascii(scan.needle)) {
    scan.mode = CandidateMode::ascii_fold;
    scan.fold.resize(scan.needle.size());
    std::transform(scan.needle.begin(), scan.needle.end(), scan.fold.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? '\x20' : '\0'; });
  } else {
    // A case-insensitive needle with non-ASCII bytes keeps no needle; every high byte is a
    // candidate.
    scan.mode = CandidateMode::non_ascii;
    scan.needle.clear();
  }
  return scan;
}

std::size_t next_candidate(const CandidateScan& scan, const std::uint8_t* p, std::size_t pos,
                           std::size_t end, CandidateLoop loop) {
  // Also keeps every loop below from seeing pos >= end.
  if (pos >= end) return end;
  const Probe probe(scan);
  switch (scan.mode) {
    case CandidateMode::bytes:
      return next_in_mode<CandidateMode::bytes>(probe, p, pos, end, loop);
    case CandidateMode::ascii_fold:
      return next_in_mode<CandidateMode::ascii_fold>(probe, p, pos, end, loop);
    case CandidateMode::non_ascii:
      return next_in_mode<CandidateMode::non_ascii>(probe, p, pos, end, loop);
    case CandidateMode::escapes:
      return next_in_mode<CandidateMode::escapes>(probe, p, pos, end, loop);
  }
  // Reached only for a mode value outside the four cases, and reports no candidate.
  return end;
}

}  // namespace dravik
