// Row counts over the expanded set: the rank bitmap of branches, their counts and block indexes.
#include "dravik/expanded_tree.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "tree_step.h"

namespace dravik {
namespace {

// How far ahead a pass over the whole node table asks for nodes; the loop does enough work per
// node that the hardware prefetcher alone falls behind.
constexpr std::uint32_t kPrefetchNodes = 512;

// A leap from node `from` over its descendants to `to` waits for the node it leaps from.
// Siblings tend to have like sizes (records of one shape), so fetch the node that many more
// such leaps would reach.
inline void prefetch_after_leap(std::span<const Node> nodes, std::uint32_t from, std::uint32_t to) {
  constexpr std::uint64_t kLeapsAhead = 16;
  const std::uint64_t guess = to + (std::uint64_t{to} - from) * kLeapsAhead;
  if (guess < nodes.size()) __builtin_prefetch(&nodes[guess]);
}

// Fenwick trees over the rows of a branch's blocks: t[i - 1] holds the sum of the blocks
// (i - lowbit(i), i]. Sums stay below 2^32 (they count rows); changes are added modulo 2^32,
// so a negative change is its two's complement.
void fenwick_build(std::vector<std::uint32_t>& t) {
  for (std::size_t i = 1; i <= t.size(); ++i) {
    const std::size_t j = i + (i & (~i + 1));
    if (j <= t.size()) t[j - 1] += t[i - 1];
  }
}

void fenwick_add(std::vector<std::uint32_t>& t, std::size_t block, std::uint32_t delta) {
  for (std::size_t i = block + 1; i <= t.size(); i += i & (~i + 1)) t[i - 1] += delta;
}

// Rows of blocks [0, blocks).
std::uint64_t fenwick_prefix(const std::vector<std::uint32_t>& t, std::size_t blocks) {
  std::uint64_t sum = 0;
  for (std::size_t i = blocks; i > 0; i -= i & (~i + 1)) sum += t[i - 1];
  return sum;
}

// The most whole blocks whose rows add up to at most `row`; their rows are taken off `row`.
std::size_t fenwick_find(const std::vector<std::uint32_t>& t, std::uint64_t& row) {
  std::size_t pos = 0;
  for (std::size_t step = std::bit_floor(t.size()); step != 0; step >>= 1) {
    if (pos + step <= t.size() && t[pos + step - 1] <= row) {
      pos += step;
      row -= t[pos - 1];
    }
  }
  return pos;
}

// The block of a branch that holds its child `child`.
std::size_t block_of(const std::vector<std::uint32_t>& first, std::uint32_t child) {
  return static_cast<std::size_t>(std::upper_bound(first.begin(), first.end(), child) -
                                  first.begin()) -
         1;
}

std::uint64_t bits_of(std::uint32_t lo, std::uint32_t hi) {
  return (std::uint64_t{hi} << 32) | lo;
}

}  // namespace

ExpandedSet& ExpandedTree::reset_set() {
  prepared_ = false;
  node_count_ = 0;
  rank_ = {};
  extra_ = {};
  blocks_ = {};
  return set_;
}

std::uint32_t ExpandedTree::rank(std::uint32_t id) const {
  const RankWord& w = rank_[id >> 6];
  const std::uint64_t below = (std::uint64_t{1} << (id & 63)) - 1;
  return w.base + static_cast<std::uint32_t>(std::popcount(bits_of(w.lo, w.hi) & below));
}

bool ExpandedTree::is_branch(std::uint32_t id) const {
  const RankWord& w = rank_[id >> 6];
  return ((bits_of(w.lo, w.hi) >> (id & 63)) & 1) != 0;
}

std::uint32_t ExpandedTree::visible_rows(std::span<const Node> nodes, std::uint32_t k) const {
  const Node& node = nodes[k];
  if (!is_container(node.kind()) || !set_.contains(k)) return 1;
  if (holds_only_leaves(node, k)) return node.subtree_end - k;
  return 1 + node.child_count() + extra_[rank(k)];
}

const ExpandedTree::BlockIndex* ExpandedTree::block_index(std::span<const Node> nodes,
                                                          std::uint32_t id) const {
  if (nodes[id].child_count() < 2 * kBlockChildren) return nullptr;
  const auto it = std::lower_bound(blocks_.begin(), blocks_.end(), id,
                                   [](const BlockIndex& b, std::uint32_t v) { return b.id < v; });
  return it != blocks_.end() && it->id == id ? &*it : nullptr;
}

ExpandedTree::BlockIndex* ExpandedTree::block_index(std::span<const Node> nodes, std::uint32_t id) {
  return const_cast<BlockIndex*>(std::as_const(*this).block_index(nodes, id));
}

void ExpandedTree::prepare(std::span<const Node> nodes) {
  if (prepared_for(nodes)) return;
  const auto count = static_cast<std::uint32_t>(nodes.size());
  node_count_ = count;
  max_depth_.reset();
  rank_.assign((std::size_t{count} + 63) / 64, RankWord{});
  blocks_.clear();
  // One pass in id order finds the branches and the first child of every block: the wide
  // branches whose subtree holds the current id are stacked, so the innermost one is on top and
  // is the only one that can be the current node's parent.
  struct Open {
    std::size_t block;
    std::uint32_t end;
    std::uint32_t children;
  };
  std::vector<Open> open;
  std::uint32_t branches = 0;
  for (std::size_t w = 0; w < rank_.size(); ++w) {
    std::uint64_t bits = 0;
    const auto from = static_cast<std::uint32_t>(w * 64);
    const std::uint32_t to = std::min(count, from + 64);
    for (std::uint32_t id = from; id < to; ++id) {
      if (id + kPrefetchNodes < count) __builtin_prefetch(&nodes[id + kPrefetchNodes]);
      const Node& node = nodes[id];
      if (!open.empty()) {
        while (!open.empty() && id >= open.back().end) open.pop_back();
        if (!open.empty() && node.parent == blocks_[open.back().block].id) {
          if (open.back().children++ % kBlockChildren == 0) {
            blocks_[open.back().block].first.push_back(id);
          }
        }
      }
      if (!is_container(node.kind()) || holds_only_leaves(node, id)) continue;
      bits |= std::uint64_t{1} << (id - from);
      if (node.child_count() < 2 * kBlockChildren) continue;
      const std::uint32_t block_count = (node.child_count() + kBlockChildren - 1) / kBlockChildren;
      BlockIndex& b = blocks_.emplace_back(BlockIndex{id, {}, {}});
      b.first.reserve(block_count);
      b.tree.assign(block_count, 0);
      open.push_back(Open{blocks_.size() - 1, node.subtree_end, 0});
    }
    rank_[w] = RankWord{branches, static_cast<std::uint32_t>(bits),
                        static_cast<std::uint32_t>(bits >> 32)};
    branches += static_cast<std::uint32_t>(std::popcount(bits));
  }
  extra_.assign(branches, 0);
  prepared_ = true;
  recount(nodes);
}

void ExpandedTree::clear_counts(std::span<const Node> nodes) {
  std::fill(extra_.begin(), extra_.end(), 0);
  // One row per child, in blocks not yet summed into Fenwick trees; the last block may be short.
  for (BlockIndex& b : blocks_) {
    const std::uint32_t children = nodes[b.id].child_count();
    for (std::size_t j = 0; j < b.tree.size(); ++j) {
      b.tree[j] = std::min<std::uint32_t>(
          kBlockChildren, children - static_cast<std::uint32_t>(j) * kBlockChildren);
    }
  }
}

void ExpandedTree::recount(std::span<const Node> nodes) {
  clear_counts(nodes);
  // Members in decreasing id order, so that a member's own count is final (its descendants come
  // after it) when it is added to its parent's. Siblings come in decreasing order too, so each
  // block index is searched from the block it was last at.
  std::vector<std::size_t> at(blocks_.size(), SIZE_MAX);
  const auto count = static_cast<std::uint32_t>(nodes.size());
  set_.for_each_descending([&](std::uint32_t id) {
    if (id >= count) return;
    const Node& node = nodes[id];
    if (!is_container(node.kind()) || node.parent == kNoNode) return;
    if (node.child_count() == 0) return;  // an empty container adds nothing
    const std::uint32_t added =
        holds_only_leaves(node, id) ? node.child_count() : node.child_count() + extra_[rank(id)];
    extra_[rank(node.parent)] += added;
    const BlockIndex* b = block_index(nodes, node.parent);
    if (b == nullptr) return;
    std::size_t& j = at[static_cast<std::size_t>(b - blocks_.data())];
    if (j == SIZE_MAX) j = b->first.size() - 1;
    while (b->first[j] > id) --j;
    blocks_[static_cast<std::size_t>(b - blocks_.data())].tree[j] += added;
  });
  for (BlockIndex& b : blocks_) fenwick_build(b.tree);
}

void ExpandedTree::reset_branch(std::span<const Node> nodes, std::uint32_t id, std::uint32_t slot,
                                bool expanded) {
  const Node& node = nodes[id];
  extra_[slot] = expanded ? node.subtree_end - id - 1 - node.child_count() : 0;
  BlockIndex* b = block_index(nodes, id);
  if (b == nullptr) return;
  for (std::size_t j = 0; j < b->tree.size(); ++j) {
    if (expanded) {
      const std::uint32_t next = j + 1 < b->first.size() ? b->first[j + 1] : node.subtree_end;
      b->tree[j] = next - b->first[j];
    } else {
      b->tree[j] = std::min<std::uint32_t>(
          kBlockChildren, node.child_count() - static_cast<std::uint32_t>(j) * kBlockChildren);
    }
  }
  fenwick_build(b->tree);
}

void ExpandedTree::propagate(std::span<const Node> nodes, std::uint32_t x, std::uint32_t delta) {
  if (delta == 0) return;
  // x shows more than one row before or after the change, so it is a container with children
  // and its parent is a branch.
  for (std::uint32_t p = nodes[x].parent; p != kNoNode; x = p, p = nodes[p].parent) {
    extra_[rank(p)] += delta;
    if (BlockIndex* b = block_index(nodes, p)) fenwick_add(b->tree, block_of(b->first, x), delta);
    if (!set_.contains(p)) return;
  }
}

void ExpandedTree::set_expanded(std::span<const Node> nodes, std::uint32_t id, bool expanded) {
  if (!prepared_for(nodes)) {
    if (expanded) {
      set_.insert(id);
    } else {
      set_.erase(id);
    }
    return;
  }
  const std::uint32_t before = visible_rows(nodes, id);
  if (expanded ? !set_.insert(id) : !set_.erase(id)) return;
  propagate(nodes, id, visible_rows(nodes, id) - before);
}

void ExpandedTree::set_subtree_expanded(std::span<const Node> nodes, std::uint32_t id,
                                        bool expanded) {
  const bool counted = prepared_for(nodes);
  const std::uint32_t before = counted ? visible_rows(nodes, id) : 0;
  const std::uint32_t end = nodes[id].subtree_end;
  // Every branch of the subtree ends up wholly expanded or wholly collapsed; branches come in id
  // order, so their ranks are consecutive.
  std::uint32_t branch = counted ? rank(id) : 0;
  for (std::uint32_t n = id; n < end; ++n) {
    if (n + kPrefetchNodes < end) __builtin_prefetch(&nodes[n + kPrefetchNodes]);
    const Node& node = nodes[n];
    if (!is_container(node.kind())) continue;
    if (expanded) {
      set_.insert(n);
    } else {
      set_.erase(n);
    }
    if (counted && !holds_only_leaves(node, n)) reset_branch(nodes, n, branch++, expanded);
  }
  if (counted) propagate(nodes, id, visible_rows(nodes, id) - before);
}

void ExpandedTree::expand_to_depth(std::span<const Node> nodes, std::uint32_t depth) {
  set_.clear();
  const auto count = static_cast<std::uint32_t>(nodes.size());
  if (!prepared_for(nodes)) {
    DepthWalk depths;
    for (std::uint32_t n = 0; n < count; ++n) {
      if (depths.depth_at(nodes, n) < depth && is_container(nodes[n].kind())) set_.insert(n);
    }
    return;
  }
  if (depth <= 1) {
    // Only the root can have a depth below 1; nothing below it is expanded.
    if (depth == 1 && count > 0 && is_container(nodes[0].kind())) set_.insert(0);
    recount(nodes);
    return;
  }
  if (!max_depth_) {
    // Below a container of leaves only its children lie, one level down: the walk leaps over
    // them, which on an array of flat records visits only the records.
    DepthWalk depths;
    std::uint32_t deepest = 0;
    for (std::uint32_t n = 0; n < count;) {
      if (n + kPrefetchNodes < count) __builtin_prefetch(&nodes[n + kPrefetchNodes]);
      const Node& node = nodes[n];
      const std::uint32_t node_depth = depths.depth_at(nodes, n);
      if (node.child_count() == 0 || !holds_only_leaves(node, n)) {
        deepest = std::max(deepest, node_depth);
        ++n;
        continue;
      }
      deepest = std::max(deepest, node_depth + 1);
      prefetch_after_leap(nodes, n, node.subtree_end);
      n = node.subtree_end;
    }
    max_depth_ = deepest;
  }
  if (depth > *max_depth_ && count > 0) {
    // Every container: the whole tree shows, so no count needs adding up.
    set_subtree_expanded(nodes, 0, true);
    return;
  }
  // One pass in id order fills the set and the counts together. The expanded branches whose
  // subtree holds the current id are stacked; a node one level below the top is the top's child.
  // Every node of depth up to `depth` is a row under its expanded ancestors, so a branch's rows
  // are complete when the pass leaves its subtree, and they go to its parent, the next on the
  // stack.
  clear_counts(nodes);
  struct Open {
    std::uint32_t id, end, depth, child_count;
    std::uint32_t index_in_parent;
    std::uint32_t children = 0;
    std::uint32_t rows = 0;  // rows of its children beyond one each
    BlockIndex* block = nullptr;
  };
  std::vector<Open> open;
  const auto add = [](Open& parent, std::uint32_t index, std::uint32_t rows) {
    parent.rows += rows;
    if (parent.block != nullptr) parent.block->tree[index / kBlockChildren] += rows;
  };
  const auto close = [&] {
    const Open done = open.back();
    open.pop_back();
    extra_[rank(done.id)] = done.rows;
    if (!open.empty()) add(open.back(), done.index_in_parent, done.child_count + done.rows);
  };
  std::size_t next_block = 0;
  // Nothing below a container of depth depth - 1 or more is expanded: the pass leaps over its
  // descendants.
  const auto step = [&](std::uint32_t n, const Node& node, bool leap) {
    if (!leap) return n + 1;
    prefetch_after_leap(nodes, n, node.subtree_end);
    return node.subtree_end;
  };
  DepthWalk depths;
  for (std::uint32_t n = 0; n < count;) {
    while (!open.empty() && n >= open.back().end) close();
    if (n + kPrefetchNodes < count) __builtin_prefetch(&nodes[n + kPrefetchNodes]);
    const Node& node = nodes[n];
    const std::uint32_t node_depth = depths.depth_at(nodes, n);
    // Only a block index needs to know which child of the top a node is.
    std::uint32_t index = 0;
    if (!open.empty() && open.back().block != nullptr && node_depth == open.back().depth + 1) {
      index = open.back().children++;
    }
    if (!is_container(node.kind()) || node_depth >= depth) {
      n = step(n, node, is_container(node.kind()));
      continue;
    }
    set_.insert(n);
    const bool last_level = node_depth + 1 >= depth;
    // A container of depth below `depth` with children has its parent expanded and stacked
    // (the parent has a non-empty container child, so it is a branch): it is the top.
    if (holds_only_leaves(node, n)) {
      if (node.child_count() != 0 && n != 0) add(open.back(), index, node.child_count());
      n = step(n, node, last_level);
      continue;
    }
    Open branch{n, node.subtree_end, node_depth, node.child_count(), index};
    if (node.child_count() >= 2 * kBlockChildren) {
      while (blocks_[next_block].id < n) ++next_block;
      branch.block = &blocks_[next_block];
    }
    open.push_back(branch);
    n = step(n, node, last_level);
  }
  while (!open.empty()) close();
  for (BlockIndex& b : blocks_) fenwick_build(b.tree);
}

void ExpandedTree::collapse_all(std::span<const Node> nodes) {
  set_.clear();
  if (!nodes.empty()) set_.insert(0);
  if (prepared_for(nodes)) recount(nodes);
}

std::uint64_t ExpandedTree::total_rows(std::span<const Node> nodes) const {
  return nodes.empty() ? 0 : visible_rows(nodes, 0);
}

std::uint32_t ExpandedTree::node_at_row(std::span<const Node> nodes, std::uint64_t row) const {
  std::uint32_t c = 0;
  // Invariant: c is visible, shows more than `row` rows, and the row sought is c's row + `row`.
  while (row != 0) {
    --row;  // past c itself, which is an expanded container with children
    const Node& node = nodes[c];
    if (holds_only_leaves(node, c)) return c + 1 + static_cast<std::uint32_t>(row);
    std::uint32_t k = c + 1;
    if (const BlockIndex* b = block_index(nodes, c)) k = b->first[fenwick_find(b->tree, row)];
    for (std::uint32_t rows = visible_rows(nodes, k); row >= rows; rows = visible_rows(nodes, k)) {
      row -= rows;
      k = nodes[k].subtree_end;
    }
    c = k;
  }
  return c;
}

std::uint64_t ExpandedTree::rows_before(std::span<const Node> nodes, std::uint32_t p,
                                        std::uint32_t child) const {
  if (holds_only_leaves(nodes[p], p)) return child - p - 1;
  std::uint64_t rows = 0;
  std::uint32_t k = p + 1;
  if (const BlockIndex* b = block_index(nodes, p)) {
    const std::size_t j = block_of(b->first, child);
    rows = fenwick_prefix(b->tree, j);
    k = b->first[j];
  }
  for (; k < child; k = nodes[k].subtree_end) rows += visible_rows(nodes, k);
  return rows;
}

VisibleRow ExpandedTree::row_of(std::span<const Node> nodes, std::uint32_t id) const {
  if (nodes.empty()) return {};
  std::uint64_t row = 0;
  for (std::uint32_t x = id, p = nodes[id].parent; p != kNoNode; x = p, p = nodes[p].parent) {
    if (!set_.contains(p)) return {};
    row += 1 + rows_before(nodes, p, x);
  }
  return {true, row};
}

std::size_t ExpandedTree::counts_bytes() const {
  std::size_t bytes = rank_.capacity() * sizeof(RankWord) +
                      extra_.capacity() * sizeof(std::uint32_t) +
                      blocks_.capacity() * sizeof(BlockIndex);
  for (const BlockIndex& b : blocks_) {
    bytes += (b.first.capacity() + b.tree.capacity()) * sizeof(std::uint32_t);
  }
  return bytes;
}

TreeWindow tree_window(std::span<const Node> nodes, const ExpandedTree& expanded,
                       std::uint64_t offset, std::uint64_t limit) {
  if (!expanded.prepared_for(nodes)) return tree_window(nodes, expanded.set(), offset, limit);
  TreeWindow window;
  window.total = expanded.total_rows(nodes);
  if (offset >= window.total || limit == 0) return window;
  const std::uint64_t rows = std::min(limit, window.total - offset);
  window.ids.reserve(static_cast<std::size_t>(rows));
  std::uint32_t n = expanded.node_at_row(nodes, offset);
  for (std::uint64_t i = 0; i < rows; ++i) {
    window.ids.push_back(n);
    n = next_visible(nodes, expanded.set(), n);
  }
  return window;
}

VisibleRow visible_row_of(std::span<const Node> nodes, const ExpandedTree& expanded,
                          std::uint32_t id) {
  if (!expanded.prepared_for(nodes)) return visible_row_of(nodes, expanded.set(), id);
  return expanded.row_of(nodes, id);
}

void reveal_ancestors(std::span<const Node> nodes, ExpandedTree& expanded, std::uint32_t id) {
  if (nodes.empty()) return;
  // From the parent upwards: an insertion's change stops at the first collapsed ancestor, which
  // is inserted next, so the whole path costs O(depth) changes of counts.
  for (std::uint32_t p = nodes[id].parent; p != kNoNode; p = nodes[p].parent) {
    expanded.set_expanded(nodes, p, true);
  }
  expanded.set_expanded(nodes, 0, true);
}

}  // namespace dravik
