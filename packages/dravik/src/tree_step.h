// One step of the pre-order walk over visible nodes, shared by the walk and the counted pages.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dravik/expanded_set.h"
#include "dravik/parse.h"

namespace dravik {

// The visible node after visible node n (or the node count when n is the last): n + 1 below an
// expanded container (its first child, or its next sibling when it is empty), and otherwise
// subtree_end(n), which jumps over the hidden descendants.
inline std::uint32_t next_visible(std::span<const Node> nodes, const ExpandedSet& expanded,
                                  std::uint32_t n) {
  const Node& node = nodes[n];
  if (is_container(node.kind()) && !expanded.contains(n)) return node.subtree_end;
  return n + 1;  // a scalar's subtree_end is n + 1 as well
}

// True when the node's subtree holds exactly its children (a scalar, or a container whose
// children are all scalars or empty containers): it then shows its whole subtree when expanded,
// one row per id.
inline bool holds_only_leaves(const Node& node, std::uint32_t n) {
  return node.subtree_end - n - 1 == node.child_count();
}

// Depths counted during a walk in id order that visits every node up to the current one, or
// leaps only over the descendants of nodes it visited: the subtree ends of the containers above
// the current node are stacked, so their number is its depth.
class DepthWalk {
 public:
  std::uint32_t depth_at(std::span<const Node> nodes, std::uint32_t id) {
    while (!ends_.empty() && id >= ends_.back()) ends_.pop_back();
    const auto depth = static_cast<std::uint32_t>(ends_.size());
    if (nodes[id].subtree_end > id + 1) ends_.push_back(nodes[id].subtree_end);
    return depth;
  }

 private:
  std::vector<std::uint32_t> ends_;
};

}  // namespace dravik
