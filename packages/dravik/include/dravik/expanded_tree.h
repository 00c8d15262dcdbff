// ExpandedTree: a document's expanded set together with the visible-row counts that let a tree
// page find its first row by descending from the root instead of walking every row before it.
//
// For every container c the tree keeps rows(c), the rows c would show if it were expanded: c
// itself plus, for each child k, rows(k) when k is an expanded container and 1 otherwise. A
// container whose children are all leaves (scalars or empty containers) shows its whole subtree,
// so rows(c) = subtree_end - c needs no storage; only the other containers ("branches") keep a
// 32-bit count, found through a rank bitmap over the node ids. A branch with many children also
// keeps a block index: a Fenwick tree of the rows of each run of kBlockChildren children, so
// that the child holding a given row, and the rows before a given child, take O(log n) plus at
// most one block of children.
//
// Every change of the set updates the counts along the path to the root (O(depth × log n)); a
// page then costs O(depth × (log n + kBlockChildren) + rows). The counts are built once per node
// table (`prepare`, one pass over it), rebuilt whole only by expand_to_depth and collapse_all,
// and dropped whenever the node table is replaced (`reset_set`). Until they are built the
// queries fall back to the walk.
//
// Memory: 12 bytes of rank bitmap per 64 nodes, 4 bytes per branch and 8 bytes per block of a
// wide branch; about half a byte per node on an array of event records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dravik/expanded_set.h"
#include "dravik/index.h"

namespace dravik {

class ExpandedTree {
 public:
  // Children per block of a branch's block index; branches with fewer than two blocks' worth of
  // children have none and are walked child by child.
  static constexpr std::uint32_t kBlockChildren = 32;

  const ExpandedSet& set() const { return set_; }

  // The set itself, for changes that go with a new node table (open, edit, reload): the counts
  // are dropped and built again on the next `prepare`.
  ExpandedSet& reset_set();

  // Builds the counts for `nodes` unless they are built for a table of that size already.
  // O(nodes); every query and change after it is incremental.
  void prepare(std::span<const Node> nodes);
  bool prepared_for(std::span<const Node> nodes) const {
    return prepared_ && node_count_ == nodes.size();
  }

  // The set changes of the tree commands. `id` must be below the node count.
  void set_expanded(std::span<const Node> nodes, std::uint32_t id, bool expanded);
  // Every container from `id` to its subtree_end inserted or removed: O(subtree + depth × log n).
  void set_subtree_expanded(std::span<const Node> nodes, std::uint32_t id, bool expanded);
  // The set emptied (storage kept), then every container of depth below `depth` inserted.
  void expand_to_depth(std::span<const Node> nodes, std::uint32_t depth);
  // The set emptied (storage kept), then the root inserted.
  void collapse_all(std::span<const Node> nodes);

  // Rows of the visible tree: 1 + everything below the root when it is expanded.
  std::uint64_t total_rows(std::span<const Node> nodes) const;
  // The visible node at `row` (below total_rows).
  std::uint32_t node_at_row(std::span<const Node> nodes, std::uint64_t row) const;
  // The row of `id`, when every ancestor of it is expanded.
  VisibleRow row_of(std::span<const Node> nodes, std::uint32_t id) const;

  // Bytes held besides the set, for the memory budget.
  std::size_t counts_bytes() const;

 private:
  struct RankWord {
    std::uint32_t base = 0;  // branches before this word
    std::uint32_t lo = 0;    // bits of the 64 ids of the word: is the id a branch?
    std::uint32_t hi = 0;
  };
  struct BlockIndex {
    std::uint32_t id = 0;              // the branch
    std::vector<std::uint32_t> first;  // first child of every block
    std::vector<std::uint32_t> tree;   // Fenwick tree (1-based in spirit) of block rows
  };

  std::uint32_t rank(std::uint32_t id) const;
  bool is_branch(std::uint32_t id) const;
  // rows(k) when k is an expanded container, else 1: the rows k shows once it is visible.
  std::uint32_t visible_rows(std::span<const Node> nodes, std::uint32_t k) const;
  const BlockIndex* block_index(std::span<const Node> nodes, std::uint32_t id) const;
  BlockIndex* block_index(std::span<const Node> nodes, std::uint32_t id);
  // Rows of p's children before child `child` (a child of p, or p's subtree_end for all).
  std::uint64_t rows_before(std::span<const Node> nodes, std::uint32_t p,
                            std::uint32_t child) const;
  // Adds `delta` (modulo 2^32) to the rows of every ancestor of x whose count depends on x: up
  // the path while the ancestors are expanded, and the first collapsed one too.
  void propagate(std::span<const Node> nodes, std::uint32_t x, std::uint32_t delta);
  // Every count as if nothing were expanded, the block trees left as plain block rows.
  void clear_counts(std::span<const Node> nodes);
  // Recomputes every count from the set (the rebuild of expand_to_depth and prepare).
  void recount(std::span<const Node> nodes);
  // Sets the rows of the branch `id`, whose count is extra_[slot] and whose subtree is wholly
  // expanded or wholly collapsed, and its block index.
  void reset_branch(std::span<const Node> nodes, std::uint32_t id, std::uint32_t slot,
                    bool expanded);

  ExpandedSet set_;
  bool prepared_ = false;
  std::size_t node_count_ = 0;
  // Of every node of the table; counted by the first expand_to_depth that needs it.
  std::optional<std::uint32_t> max_depth_;
  std::vector<RankWord> rank_;
  // rows(c) - 1 - child_count(c) of every branch c, by rank: the rows its expanded container
  // children add beyond one each. Zero when nothing below c is expanded.
  std::vector<std::uint32_t> extra_;
  std::vector<BlockIndex> blocks_;  // by increasing branch id
};

// The same three questions as the walk over a bare set answers, through the counts when they
// are built for `nodes` (and by the walk otherwise).
TreeWindow tree_window(std::span<const Node> nodes, const ExpandedTree& expanded,
                       std::uint64_t offset, std::uint64_t limit);
VisibleRow visible_row_of(std::span<const Node> nodes, const ExpandedTree& expanded,
                          std::uint32_t id);
void reveal_ancestors(std::span<const Node> nodes, ExpandedTree& expanded, std::uint32_t id);

}  // namespace dravik
