// Visible rows through a bare expanded set, by walking them. Because every node's descendants
// follow it directly, the pre-order walk over visible nodes needs no stack (next_visible). A page
// costs the visible rows of the whole document; ExpandedTree answers the same questions from its
// counts, and this walk stays as their reference and as the answer before the counts are built.
//
// Counting rows need not visit every one: an expanded container whose subtree holds exactly its
// children (all scalars or empty containers, each one row whatever the set says) shows its whole
// subtree, so it adds subtree_end(n) - n rows at once, and its rows are the ids n, n + 1, ...
#include <algorithm>

#include "dravik/index.h"
#include "tree_step.h"

namespace dravik {
namespace {

// Rows of the visible subtree of node n (n visible) when known without walking it: 1 when n is
// not in the set (a scalar or a collapsed container), the whole subtree when its subtree holds
// exactly its children (a container of leaves, or a scalar: the kind need not be read); 0 for an
// expanded container with a non-empty container among its children, whose rows must be walked.
inline std::uint32_t subtree_rows(const Node& node, const ExpandedSet& expanded, std::uint32_t n) {
  if (!expanded.contains(n)) return 1;
  return holds_only_leaves(node, n) ? node.subtree_end - n : 0;
}

// Each jump to subtree_end waits for the node it jumps from. Siblings tend to have like sizes
// (records of one shape), so fetch the node that many more such jumps would reach.
inline void prefetch_ahead(std::span<const Node> nodes, std::uint32_t from, std::uint32_t to) {
  constexpr std::uint64_t kJumpsAhead = 32;
  const std::uint64_t guess = to + (std::uint64_t{to} - from) * kJumpsAhead;
  if (guess < nodes.size()) __builtin_prefetch(&nodes[guess]);
}

// Moves from visible node n at row `row` to the node at row `stop`, or to the end of the table
// (n = count) when there are no more rows, leaping over whole subtrees where it can.
void advance(std::span<const Node> nodes, const ExpandedSet& expanded, std::uint32_t& n,
             std::uint64_t& row, std::uint64_t stop) {
  const auto count = static_cast<std::uint32_t>(nodes.size());
  while (n < count && row < stop) {
    const std::uint32_t rows = subtree_rows(nodes[n], expanded, n);
    if (rows == 0) {
      ++row;
      ++n;
    } else if (rows <= stop - row) {
      row += rows;
      const std::uint32_t next = nodes[n].subtree_end;
      prefetch_ahead(nodes, n, next);
      n = next;
    } else {
      // `stop` falls inside this container of leaves, whose rows are consecutive ids.
      n += static_cast<std::uint32_t>(stop - row);
      row = stop;
    }
  }
}

}  // namespace

std::vector<std::uint32_t> children_of(std::span<const Node> nodes, std::uint32_t id) {
  std::vector<std::uint32_t> children;
  children.reserve(nodes[id].child_count());
  for (std::uint32_t c = id + 1; c < nodes[id].subtree_end; c = nodes[c].subtree_end) {
    children.push_back(c);
  }
  return children;
}

TreeWindow tree_window(std::span<const Node> nodes, const ExpandedSet& expanded,
                       std::uint64_t offset, std::uint64_t limit) {
  TreeWindow window;
  const auto count = static_cast<std::uint32_t>(nodes.size());
  if (count == 0) return window;
  // The callers cap their pages at kPageCap rows.
  window.ids.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, kPageCap)));
  std::uint64_t row = 0;
  std::uint32_t n = 0;
  advance(nodes, expanded, n, row, offset);
  for (; n < count && window.ids.size() < limit; ++row) {
    window.ids.push_back(n);
    n = next_visible(nodes, expanded, n);
  }
  advance(nodes, expanded, n, row, UINT64_MAX);
  window.total = row;
  return window;
}

VisibleRow visible_row_of(std::span<const Node> nodes, const ExpandedSet& expanded,
                          std::uint32_t id) {
  const auto count = static_cast<std::uint32_t>(nodes.size());
  std::uint64_t row = 0;
  // Invariant: n is visible, it is row `row`, and n <= id.
  for (std::uint32_t n = 0; n < count;) {
    if (n == id) return {true, row};
    const Node& node = nodes[n];
    const std::uint32_t rows = subtree_rows(node, expanded, n);
    if (id >= node.subtree_end) {
      if (rows != 0) {
        row += rows;
        n = node.subtree_end;
      } else {
        ++row;
        ++n;
      }
      continue;
    }
    // id lies inside n's subtree, so n is a container with descendants.
    if (rows == 1) return {};                      // collapsed
    if (rows != 0) return {true, row + (id - n)};  // a container of leaves, shown whole
    ++row;
    ++n;
  }
  return {};
}

void reveal_ancestors(std::span<const Node> nodes, ExpandedSet& expanded, std::uint32_t id) {
  if (nodes.empty()) return;
  expanded.insert(0);
  for (std::uint32_t p = nodes[id].parent; p != kNoNode; p = nodes[p].parent) expanded.insert(p);
}

}  // namespace dravik
