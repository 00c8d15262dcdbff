// What both scanners share: the growth of the node and line tables, the container stack entry,
// and the byte-to-character rendering of the "unexpected character" error.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "dravik/parse.h"
#include "utf8.h"

#define DRAVIK_INLINE [[gnu::always_inline]] inline
#define DRAVIK_COLD [[gnu::noinline, gnu::cold]]

namespace dravik::scan_detail {

struct Frame {
  std::uint32_t node;
  std::uint32_t count;  // children read so far
  bool is_object;
};

// A byte as the code point of the same value, in UTF-8 (so 0xEF shows as "ï").
inline std::string latin1_char(std::uint8_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// Large tables are filled front to back exactly once; on Linux, ask for transparent huge pages
// over their reserved range so that filling them takes one page fault per 2 MiB instead of one
// per 4 KiB (page faults dominate a cold scan of a large document). A hint only: failure just
// costs speed, and nothing is touched here.
inline void hint_huge_pages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// Reserve by estimate: dense documents (numbers, short strings) average 7 bytes or more per
// value, pretty text a line per 20 bytes or more. Pages are touched only as they fill, so an
// overestimate costs address space only; the cap (4.5 GiB of nodes) keeps that bounded while
// sparing documents up to about 800 MB the copy of a doubling. Past it the tables double.
inline void reserve_tables(std::size_t bytes, std::vector<Node>& nodes,
                           std::vector<std::uint32_t>& lines) {
  nodes.reserve(std::min<std::size_t>(bytes / 6 + 16, std::size_t{1} << 27));
  lines.reserve(std::min<std::size_t>(bytes / 16 + 16, std::size_t{1} << 26));
  hint_huge_pages(nodes.data(), nodes.capacity() * sizeof(Node));
  hint_huge_pages(lines.data(), lines.capacity() * sizeof(std::uint32_t));
}

// Give back a grossly over-estimated reservation; copying a quarter is cheap.
inline void trim_tables(std::vector<Node>& nodes) {
  if (nodes.size() * 4 < nodes.capacity()) nodes.shrink_to_fit();
}

// Past the estimate a table doubles here rather than inside push_back, so that the new block
// gets the huge-page hint too.
template <typename T>
DRAVIK_COLD void grow(std::vector<T>& table, std::size_t more = 1) {
  table.reserve(std::max(table.capacity() * 2 + 16, table.size() + more));
  hint_huge_pages(table.data(), table.capacity() * sizeof(T));
}
template <typename T>
DRAVIK_INLINE void make_room(std::vector<T>& table, std::size_t more = 1) {
  if (table.capacity() - table.size() < more) [[unlikely]]
    grow(table, more);
}

}  // namespace dravik::scan_detail
