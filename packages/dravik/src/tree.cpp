// Visible rows through the expanded set. Because every node's descendants follow it directly,
// the pre-order walk over visible nodes needs no stack: after node n comes n + 1 when n is an
// expanded container (its first child, or its next sibling when it is empty), and otherwise
// subtree_end(n), which jumps over the hidden descendants.
#include <algorithm>

#include "dravik/index.h"

namespace dravik {
namespace {

inline std::uint32_t next_visible(std::span<const Node> nodes, const ExpandedSet& expanded,
                                  std::uint32_t n) {
  const Node& node = nodes[n];
  if (is_container(node.kind) && !expanded.contains(n)) return node.subtree_end;
  return n + 1;  // a scalar's subtree_end is n + 1 as well
}

}  // namespace

std::vector<std::uint32_t> children_of(std::span<const Node> nodes, std::uint32_t id) {
  std::vector<std::uint32_t> children;
  children.reserve(nodes[id].child_count);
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
  // Pages are capped at 5000 rows by the callers.
  window.ids.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 5000)));
  std::uint64_t row = 0;
  std::uint32_t n = 0;
  // Up to the page: skip rows; then collect; then only count.
  for (; n < count && row < offset; ++row) n = next_visible(nodes, expanded, n);
  for (; n < count && window.ids.size() < limit; ++row) {
    window.ids.push_back(n);
    n = next_visible(nodes, expanded, n);
  }
  for (; n < count; ++row) n = next_visible(nodes, expanded, n);
  window.total = row;
  return window;
}

VisibleRow visible_row_of(std::span<const Node> nodes, const ExpandedSet& expanded,
                          std::uint32_t id) {
  const auto count = static_cast<std::uint32_t>(nodes.size());
  std::uint64_t row = 0;
  for (std::uint32_t n = 0; n < count; ++row) {
    if (n == id) return {true, row};
    const std::uint32_t next = next_visible(nodes, expanded, n);
    if (next > id && n < id) return {};  // id lies inside a collapsed container
    n = next;
  }
  return {};
}

void reveal_ancestors(std::span<const Node> nodes, ExpandedSet& expanded, std::uint32_t id) {
  if (nodes.empty()) return;
  expanded.insert(0);
  for (std::uint32_t p = nodes[id].parent; p != kNoNode; p = nodes[p].parent) expanded.insert(p);
}

}  // namespace dravik
