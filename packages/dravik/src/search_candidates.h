// The byte scan in front of a plain-text search: it finds, in a document's raw bytes, every
// place where a key or scalar value may match, so that only the tokens holding such a place are
// decoded and tested. It may report places that do not match (the exact test settles them); it
// never skips a token that matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

struct SearchOptions;

enum class CandidateMode : std::uint8_t {
  // The needle byte for byte (case is compared).
  bytes,
  // The needle with its ASCII letters in either case, plus the two non-ASCII characters whose
  // lower case holds ASCII letters: U+0130 (C4 B0, to "i" and a dot above) and U+212A (E2 84
  // AA, to "k"). Any other non-ASCII character lowers to non-ASCII bytes, so apart from those
  // two a token lowers to an ASCII run exactly where its bytes are ASCII.
  ascii_fold,
  // Every byte from 0x80 up: ignoring case, a needle with non-ASCII bytes can only occur in a
  // token that has some.
  non_ascii,
  // Backslashes only: the needle holds a quote or a control character, which a scanned
  // document holds inside a key or value only as an escape.
  escapes,
};

struct CandidateScan {
  CandidateMode mode = CandidateMode::bytes;
  std::string needle;  // bytes and ascii_fold (then in lower case); empty otherwise
  std::string fold;    // per needle byte: 0x20 for a letter matched in either case, else 0
};

// Backslashes are always candidates: a token with an escape decodes to other bytes than it holds.
inline constexpr std::uint8_t kEscapeByte = '\\';

// The scan that serves `options` exactly, or none when the search must test every node: a
// pattern, an empty needle, or a needle that could occur in the U+FFFD which stands for a token
// that is not valid UTF-8.
std::optional<CandidateScan> plan_candidate_scan(const SearchOptions& options);

// Which loop finds candidates; all give the same answer. widest: AVX2 where the CPU has it, else
// SSE2; sse2: SSE2 on x86-64; portable: eight bytes a step, anywhere (also what the others do
// for the last bytes).
enum class CandidateLoop : std::uint8_t { widest, sse2, portable };

// First position in [pos, end) of `p` where a candidate starts, or `end`: a backslash, an
// occurrence of the needle that ends by `end`, or a byte of the mode's own. Reads no byte at or
// after `end`.
std::size_t next_candidate(const CandidateScan& scan, const std::uint8_t* p, std::size_t pos,
                           std::size_t end, CandidateLoop loop);

}  // namespace dravik
