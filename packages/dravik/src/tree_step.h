// One step of the pre-order walk over visible nodes, shared by the walk and the counted pages.
#pragma once

#include <cstdint>
#include <span>

#include "dravik/expanded_set.h"
#include "dravik/parse.h"

namespace dravik {

// The visible node after visible node n (or the node count when n is the last): n + 1 below an
// expanded container (its first child, or its next sibling when it is empty), and otherwise
// subtree_end(n), which jumps over the hidden descendants.
inline std::uint32_t next_visible(std::span<const Node> nodes, const ExpandedSet& expanded,
                                  std::uint32_t n) {
  const Node& node = nodes[n];
  if (is_container(node.kind) && !expanded.contains(n)) return node.subtree_end;
  return n + 1;  // a scalar's subtree_end is n + 1 as well
}

// True when the node's subtree holds exactly its children (a scalar, or a container whose
// children are all scalars or empty containers): it then shows its whole subtree when expanded,
// one row per id.
inline bool holds_only_leaves(const Node& node, std::uint32_t n) {
  return node.subtree_end - n - 1 == node.child_count;
}

}  // namespace dravik
