// The block indexer of the fast scanner: classifies 64 bytes at a time into the entries the node
// table is built from (every structural character and quote outside string bodies, and the first
// byte of every other run of non-whitespace outside strings: a number or a literal, or a stray
// byte that the builder rejects) and the line feeds outside strings; it flags control bytes
// inside strings, all without looking at one byte at a time; then flattens each block's entries
// into their offsets. The portable kernel and the vector kernels chosen at run time give the
// same offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dravik/parse.h"

namespace dravik::detail {

// What one block leaves for the next: whether its last byte was an escaping backslash, inside a
// string, or a byte that continues a number or literal; plus a sticky fault flag.
struct BlockCarry {
  std::uint64_t escaped = 0;    // 0 or 1
  std::uint64_t in_string = 0;  // 0 or all ones
  std::uint64_t scalar = 0;     // 0 or 1
  std::uint64_t fault = 0;      // non-zero once a control byte inside a string was seen
};

inline constexpr std::size_t kBlock = 64;

// One block's entries as bits (bit i for the block's byte i): the offsets the table is built
// from, and the line feeds outside strings.
struct BlockBits {
  std::uint64_t structural;
  std::uint64_t line_feeds;
};

// A kernel indexes `blocks` blocks of 64 bytes at `p`, the first of which starts at offset
// `base` of the document: it writes the offsets of their entries, in order, from `out` and
// returns the end of what it wrote; it appends the offset after each line feed to `lines`.
// It may write up to kEntrySlack entries past the returned end, so the caller leaves that room.
using IndexBlocks = std::uint32_t* (*)(const std::uint8_t* p, std::uint32_t base,
                                       std::size_t blocks, BlockCarry& carry, std::uint32_t* out,
                                       std::vector<std::uint32_t>& lines);
inline constexpr std::size_t kEntrySlack = 64;

IndexBlocks index_blocks_for(ScanKernel kernel);

}  // namespace dravik::detail
