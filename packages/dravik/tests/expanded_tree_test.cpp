// The counted tree against the walk over random expansion sequences, and its reset for a new table.
#include "dravik/expanded_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "scan_support.h"

namespace dravik {
namespace {

// Random documents with wide containers (beyond two blocks of children, so that block indexes
// are built and searched), containers of leaves only, empty containers and deep chains.
class DocumentMaker {
 public:
  explicit DocumentMaker(std::mt19937& rng) : rng_(rng) {}

  std::string make() {
    out_.clear();
    nodes_ = 0;
    value(0);
    return out_;
  }

 private:
  void value(int depth) {
    ++nodes_;
    const unsigned pick = rng_() % 12;
    if (depth >= 6 || nodes_ > 1500 || (depth > 0 && pick < 4)) {
      out_ += pick % 2 == 0 ? "1" : "\"s\"";
      return;
    }
    const bool object = pick % 2 == 0;
    unsigned n = rng_() % 5;
    if (pick >= 10) n = 2 * ExpandedTree::kBlockChildren - 3 + rng_() % 120;  // wide
    const bool leaves = pick == 4 || pick == 5;
    out_ += object ? '{' : '[';
    for (unsigned i = 0; i < n; ++i) {
      if (i > 0) out_ += ',';
      if (object) out_ += "\"k\":";
      if (leaves) {
        ++nodes_;
        out_ += i % 3 == 0 ? "[]" : "0";
      } else {
        value(depth + 1);
      }
    }
    out_ += object ? '}' : ']';
  }

  std::mt19937& rng_;
  std::string out_;
  std::size_t nodes_ = 0;
};

void mark(ExpandedSet& set, std::uint32_t id, bool on) {
  if (on) {
    set.insert(id);
  } else {
    set.erase(id);
  }
}

// The visible rows listed by the literal walk over the bare set.
std::vector<std::uint32_t> all_rows(std::span<const Node> nodes, const ExpandedSet& set) {
  return tree_window(nodes, set, 0, UINT64_MAX).ids;
}

// The counted answers against the walk over the same set: total, pages anywhere (also past the
// end) and the row of nodes, visible or not.
void expect_same_answers(std::span<const Node> nodes, const ExpandedTree& tree, std::mt19937& rng,
                         const std::string& context) {
  const std::vector<std::uint32_t> rows = all_rows(nodes, tree.set());
  const auto count = static_cast<std::uint32_t>(nodes.size());
  const TreeWindow whole = tree_window(nodes, tree, 0, UINT64_MAX);
  ASSERT_EQ(whole.total, rows.size()) << context;
  ASSERT_EQ(whole.ids, rows) << context;
  for (int page = 0; page < 6; ++page) {
    const std::uint64_t offset = rng() % (rows.size() + 3);
    const std::uint64_t limit = rng() % 4 == 0 ? 0 : rng() % 40;
    const TreeWindow w = tree_window(nodes, tree, offset, limit);
    const std::size_t from = std::min<std::size_t>(offset, rows.size());
    const std::size_t to = std::min<std::size_t>(offset + limit, rows.size());
    ASSERT_EQ(w.ids, std::vector<std::uint32_t>(rows.begin() + from, rows.begin() + to))
        << context << " offset " << offset << " limit " << limit;
    ASSERT_EQ(w.total, rows.size()) << context;
  }
  std::vector<std::int64_t> row_of(count, -1);
  for (std::size_t r = 0; r < rows.size(); ++r) row_of[rows[r]] = static_cast<std::int64_t>(r);
  for (int probe = 0; probe < 12; ++probe) {
    // Visible nodes most of the time, any node otherwise.
    const std::uint32_t id =
        probe % 3 == 0 ? static_cast<std::uint32_t>(rng() % count) : rows[rng() % rows.size()];
    const VisibleRow got = visible_row_of(nodes, tree, id);
    const VisibleRow want = visible_row_of(nodes, tree.set(), id);
    ASSERT_EQ(got.visible, row_of[id] >= 0) << context << " id " << id;
    ASSERT_EQ(got.visible, want.visible) << context << " id " << id;
    if (got.visible) {
      ASSERT_EQ(got.row, static_cast<std::uint64_t>(row_of[id])) << context << " id " << id;
    }
  }
}

// Random sequences of the tree commands' changes, each applied to the counted tree and, the
// literal way, to a bare set; after every step the sets agree and so do all answers.
TEST(ExpandedTreeTest, MatchesTheWalkOverRandomExpansionSequences) {
  std::mt19937 rng(11);
  DocumentMaker maker(rng);
  for (int sequence = 0; sequence < 2000; ++sequence) {
    const std::string text = sequence % 50 == 0 ? "7" : maker.make();
    const DocumentIndex index = scan(text);
    const std::span<const Node> nodes = index.nodes;
    const auto count = static_cast<std::uint32_t>(nodes.size());
    ExpandedTree tree;
    ExpandedSet model{0};
    tree.reset_set().insert(0);
    // Most sequences count from the start; some change the set first and count later.
    if (sequence % 4 != 0) tree.prepare(nodes);
    const auto any_node = [&] { return static_cast<std::uint32_t>(rng() % count); };
    const auto container = [&] {
      for (int tries = 0; tries < 8; ++tries) {
        const std::uint32_t id = any_node();
        if (is_container(nodes[id].kind())) return id;
      }
      return any_node();
    };
    for (int step = 0; step < 24; ++step) {
      std::string what;
      const unsigned op = rng() % 20;
      if (op < 9) {
        const std::uint32_t id = op < 7 ? container() : any_node();
        const bool on = rng() % 3 != 0;
        tree.set_expanded(nodes, id, on);
        mark(model, id, on);
        what = "set " + std::to_string(id) + (on ? " on" : " off");
      } else if (op < 13) {
        const std::uint32_t id = container();
        const bool on = rng() % 2 == 0;
        tree.set_subtree_expanded(nodes, id, on);
        for (std::uint32_t n = id; n < nodes[id].subtree_end; ++n) {
          if (is_container(nodes[n].kind())) mark(model, n, on);
        }
        what = "subtree " + std::to_string(id) + (on ? " on" : " off");
      } else if (op < 15) {
        const std::uint32_t depth = rng() % 5 == 0 ? UINT32_MAX : rng() % 5;
        tree.expand_to_depth(nodes, depth);
        model.clear();
        for (std::uint32_t n = 0; n < count; ++n) {
          if (is_container(nodes[n].kind()) && depth_of(nodes, n) < depth) model.insert(n);
        }
        what = "depth " + std::to_string(depth);
      } else if (op < 16) {
        tree.collapse_all(nodes);
        model.clear();
        model.insert(0);
        what = "collapse";
      } else if (op < 19) {
        const std::uint32_t id = any_node();
        reveal_ancestors(nodes, tree, id);
        reveal_ancestors(nodes, model, id);
        ASSERT_TRUE(visible_row_of(nodes, tree, id).visible);
        what = "reveal " + std::to_string(id);
      } else {
        // Counting again from whatever the set holds, as after a reload.
        tree.reset_set();
        tree.prepare(nodes);
        what = "recount";
      }
      ASSERT_EQ(tree.set(), model) << text << " after " << what;
      expect_same_answers(nodes, tree, rng, text + " after " + what);
    }
  }
}

// A new node table drops the counts: the set is kept as given and the counts are built for the
// new table on the next prepare, not read for the old one.
TEST(ExpandedTreeTest, ResetForANewTable) {
  const DocumentIndex small = scan("[[1,2],[3]]");
  const DocumentIndex large = scan("[[1,2],[3,[4,5]],6]");
  ExpandedTree tree;
  tree.reset_set().insert(0);
  EXPECT_FALSE(tree.prepared_for(small.nodes));
  EXPECT_EQ(tree_window(small.nodes, tree, 0, 10).total, 3u);  // the walk, before counting
  tree.prepare(small.nodes);
  tree.set_expanded(small.nodes, 1, true);
  EXPECT_EQ(tree_window(small.nodes, tree, 0, 10).ids, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));

  ExpandedSet& set = tree.reset_set();
  set.insert(4);
  EXPECT_FALSE(tree.prepared_for(large.nodes));
  tree.prepare(large.nodes);
  EXPECT_EQ(tree_window(large.nodes, tree, 0, 10).ids,
            (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 9}));
  EXPECT_EQ(visible_row_of(large.nodes, tree, 6).row, 6u);
  EXPECT_FALSE(visible_row_of(large.nodes, tree, 7).visible);

  ExpandedTree empty;
  empty.prepare({});
  EXPECT_EQ(tree_window({}, empty, 0, 10).total, 0u);
  EXPECT_FALSE(visible_row_of({}, empty, 0).visible);
}

TEST(ExpandedSetTest, DescendingOrderCoversEveryId) {
  ExpandedSet set{5, 0, 64, 63, ExpandedSet::kDenseLimit + 3, 0xFFFFFFFFu, 1000};
  std::vector<std::uint32_t> ids;
  set.for_each_descending([&](std::uint32_t id) { ids.push_back(id); });
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{0xFFFFFFFFu, ExpandedSet::kDenseLimit + 3, 1000, 64,
                                             63, 5, 0}));
}

}  // namespace
}  // namespace dravik
