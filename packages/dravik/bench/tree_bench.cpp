// Tree pages on an events document of about a million records (DRAVIK_TREE_MB, default 270 MB)
// and on one four times as large, in four expansion states: the root alone, depth 2, depth 3
// and everything expanded. A page of 400 rows at the start, the middle and the end of the
// visible rows should cost the same in every state and at both sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "corpus.h"
#include "dravik/expanded_tree.h"
#include "dravik/index.h"

namespace {

constexpr std::uint64_t kPageRows = 400;

std::size_t tree_bytes(int scale) {
  const char* mb = std::getenv("DRAVIK_TREE_MB");
  const long value = mb != nullptr ? std::atol(mb) : 0;
  return (static_cast<std::size_t>(value > 0 ? value : 270) << 20) *
         static_cast<std::size_t>(scale);
}

struct TreeDocument {
  std::string text;
  dravik::DocumentIndex index;
};

const TreeDocument& tree_document(int scale) {
  static std::map<int, std::unique_ptr<TreeDocument>> cache;
  auto& doc = cache[scale];
  if (!doc) {
    doc = std::make_unique<TreeDocument>();
    doc->text = corpus::generate(corpus::Kind::events, tree_bytes(scale));
    doc->index = std::move(dravik::scan_document(doc->text)).value();
  }
  return *doc;
}

// The containers above `depth` expanded, as "expand_to_depth" leaves the set, and counted.
std::unique_ptr<dravik::ExpandedTree> expanded_to(const TreeDocument& doc, std::uint32_t depth) {
  auto tree = std::make_unique<dravik::ExpandedTree>();
  tree->prepare(doc.index.nodes);
  tree->expand_to_depth(doc.index.nodes, depth);
  return tree;
}

// range(0): the expansion state, 1 (root alone), 2, 3 or 0 (everything); range(1): the page at
// the start (0), the middle (1), the end (2) or past the end (3); range(2): the size, 1 or 4.
void BM_tree_window(benchmark::State& state) {
  const TreeDocument& doc = tree_document(static_cast<int>(state.range(2)));
  const auto depth = state.range(0) == 0 ? UINT32_MAX : static_cast<std::uint32_t>(state.range(0));
  const auto tree = expanded_to(doc, depth);
  const std::uint64_t total = dravik::tree_window(doc.index.nodes, *tree, 0, 0).total;
  const std::uint64_t offsets[] = {0, total / 2, total - kPageRows, total};
  const std::uint64_t offset = offsets[state.range(1)];
  for (auto _ : state) {
    dravik::TreeWindow w = dravik::tree_window(doc.index.nodes, *tree, offset, kPageRows);
    benchmark::DoNotOptimize(w);
  }
  state.counters["nodes"] = static_cast<double>(doc.index.nodes.size());
  state.counters["rows"] = static_cast<double>(total);
}
BENCHMARK(BM_tree_window)
    ->ArgNames({"depth", "at", "scale"})
    ->ArgsProduct({{1, 2, 3, 0}, {0, 1, 2, 3}, {1, 4}})
    ->Unit(benchmark::kMicrosecond);

// The row of the last node once its ancestors are revealed, in each expansion state.
void BM_visible_row_of(benchmark::State& state) {
  const TreeDocument& doc = tree_document(1);
  const auto depth = state.range(0) == 0 ? UINT32_MAX : static_cast<std::uint32_t>(state.range(0));
  const auto tree = expanded_to(doc, depth);
  const auto last = static_cast<std::uint32_t>(doc.index.nodes.size() - 1);
  dravik::reveal_ancestors(doc.index.nodes, *tree, last);
  for (auto _ : state) {
    dravik::VisibleRow row = dravik::visible_row_of(doc.index.nodes, *tree, last);
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK(BM_visible_row_of)
    ->ArgName("depth")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);

// Expanding and collapsing one record in the middle of the root, each followed by the page
// that shows it, as the view asks after every click (root expanded, depth 1): range(0) 0 is
// "set_node_expanded", 1 "set_subtree_expanded".
void BM_toggle_and_page(benchmark::State& state) {
  const TreeDocument& doc = tree_document(1);
  const std::span<const dravik::Node> nodes = doc.index.nodes;
  const auto tree = expanded_to(doc, 1);
  const std::vector<std::uint32_t> records = dravik::children_of(nodes, 0);
  const std::uint32_t record = records[records.size() / 2];
  const std::uint64_t offset = records.size() / 2;
  bool on = false;
  for (auto _ : state) {
    on = !on;
    if (state.range(0) == 0) {
      tree->set_expanded(nodes, record, on);
    } else {
      tree->set_subtree_expanded(nodes, record, on);
    }
    dravik::TreeWindow w = dravik::tree_window(nodes, *tree, offset, kPageRows);
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_toggle_and_page)->ArgName("subtree")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// "expand_to_depth" (range(0) the depth, 0 for every container) and "collapse_all", each as
// the command runs it, from the other state.
void BM_expand_to_depth(benchmark::State& state) {
  const TreeDocument& doc = tree_document(1);
  const std::span<const dravik::Node> nodes = doc.index.nodes;
  const auto depth = state.range(0) == 0 ? UINT32_MAX : static_cast<std::uint32_t>(state.range(0));
  const auto tree = expanded_to(doc, 1);
  for (auto _ : state) {
    state.PauseTiming();
    tree->collapse_all(nodes);
    state.ResumeTiming();
    tree->expand_to_depth(nodes, depth);
  }
  state.counters["counts_MB"] = static_cast<double>(tree->counts_bytes()) / (1 << 20);
  state.counters["nodes"] = static_cast<double>(nodes.size());
}
BENCHMARK(BM_expand_to_depth)
    ->ArgName("depth")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

void BM_collapse_all(benchmark::State& state) {
  const TreeDocument& doc = tree_document(1);
  const std::span<const dravik::Node> nodes = doc.index.nodes;
  const auto tree = expanded_to(doc, UINT32_MAX);
  for (auto _ : state) {
    state.PauseTiming();
    tree->expand_to_depth(nodes, UINT32_MAX);
    state.ResumeTiming();
    tree->collapse_all(nodes);
  }
}
BENCHMARK(BM_collapse_all)->Unit(benchmark::kMillisecond);

// The set changes of "expand_to_depth" alone, without counts: the floor of one pass over the
// node table that the counted expansion is measured against.
void BM_expand_to_depth_set_only(benchmark::State& state) {
  const TreeDocument& doc = tree_document(1);
  const auto& nodes = doc.index.nodes;
  dravik::ExpandedSet set;
  for (auto _ : state) {
    set.clear();
    for (std::uint32_t n = 0; n < nodes.size(); ++n) {
      if (dravik::is_container(nodes[n].kind())) set.insert(n);
    }
    benchmark::DoNotOptimize(set);
  }
}
BENCHMARK(BM_expand_to_depth_set_only)->Unit(benchmark::kMillisecond);

// Building the counts for a freshly opened document (the root expanded), once per table.
void BM_prepare(benchmark::State& state) {
  const TreeDocument& doc = tree_document(1);
  for (auto _ : state) {
    dravik::ExpandedTree tree;
    tree.reset_set().insert(0);
    tree.prepare(doc.index.nodes);
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_prepare)->Unit(benchmark::kMillisecond);

}  // namespace
