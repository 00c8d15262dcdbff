// What both scanners share: the growth of the node and line tables, the container stack entry,
// and the byte-to-character rendering of the "unexpected character" error.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dravik/parse.h"
#include "support/huge_pages.h"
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

// Large tables are filled front to back exactly once, so they ask for huge pages first.
using support::hint_huge_pages;

// The node table is reserved at its upper bound, so it never grows: every value but the first
// costs two bytes at least (its first byte and the comma before it, or a container's brackets),
// hence at most (bytes + 1) / 2 nodes. A prefix the scanners reject on the way may hold more
// (an unclosed "[[[["), which push_back's own growth covers. Pages are touched only as they
// fill, so the bound costs address space only. The line table is reserved by estimate (pretty
// text has a line per 16 bytes or more) and doubles past it: it is a small share of the
// memory, and its lines carry no bound short of one per byte.
inline std::size_t node_bound(std::size_t bytes) {
  return bytes / 2 + 2;
}
inline std::size_t line_estimate(std::size_t bytes) {
  return bytes / 16 + 16;
}
template <typename Nodes>
inline void reserve_tables(std::size_t bytes, Nodes& nodes, std::vector<std::uint32_t>& lines) {
  nodes.reserve(node_bound(bytes));
  lines.reserve(line_estimate(bytes));
  hint_huge_pages(nodes.data(), nodes.capacity() * sizeof(Node));
  hint_huge_pages(lines.data(), lines.capacity() * sizeof(std::uint32_t));
}

// Takes over a previous result's storage, emptied. A table reserved for an input more than twice
// as long is released instead: all of its pages may be resident, and a small document should not
// keep them.
template <typename Nodes>
inline void recycle_tables(std::size_t bytes, DocumentIndex&& recycled, Nodes& nodes,
                           std::vector<std::uint32_t>& lines) {
  DocumentIndex old = std::move(recycled);
  if (old.nodes.capacity() <= 2 * node_bound(bytes)) {
    nodes = std::move(old.nodes);
    nodes.clear();
  }
  if (old.line_starts.capacity() <= 2 * line_estimate(bytes)) {
    lines = std::move(old.line_starts);
    lines.clear();
  }
}

// Give back the unused reservation of a small table, which the heap may have served from pages
// already resident. A large one stays as it is: its untouched pages cost nothing, while copying
// it would fault in every page of the copy (seconds for a few hundred megabytes).
template <typename Nodes>
inline void trim_tables(Nodes& nodes) {
  constexpr std::size_t kTrimBelow = std::size_t{32} << 20;
  if (nodes.capacity() * sizeof(Node) < kTrimBelow && nodes.size() * 2 < nodes.capacity()) {
    nodes.shrink_to_fit();
  }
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
