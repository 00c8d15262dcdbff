// Any byte string: every path of the scanner returns the same table or error and never
// misbehaves; a table keeps every structural invariant the tree queries rely on, and every
// node's pointer leads back to the first node in document order that has the same pointer
// (duplicate keys: first wins).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dravik/expanded_tree.h"
#include "dravik/index.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_table(const dravik::DocumentIndex& index, std::string_view text) {
  using dravik::Node;
  const auto& nodes = index.nodes;
  const auto count = static_cast<std::uint32_t>(nodes.size());
  check(count > 0);
  check(nodes[0].key.is_none() && nodes[0].parent == dravik::kNoNode);
  check(nodes[0].subtree_end == count);

  std::vector<std::uint32_t> depths(count, 0);
  for (std::uint32_t n = 0; n < count; ++n) {
    const Node& node = nodes[n];
    check(n < node.subtree_end && node.subtree_end <= count);
    check(node.start < node.end && node.end <= text.size());
    if (n > 0) {
      // Descendants follow their ancestors directly; spans nest.
      const Node& parent = nodes[node.parent];
      check(node.parent < n && n < parent.subtree_end && node.subtree_end <= parent.subtree_end);
      check(parent.start < node.start && node.end <= parent.end);
      depths[n] = depths[node.parent] + 1;
      check(parent.kind() == dravik::NodeKind::array ? node.key.is_index() : node.key.is_key());
    }
    if (!dravik::is_container(node.kind())) {
      check(node.child_count() == 0 && node.subtree_end == n + 1);
      continue;
    }
    std::uint32_t children = 0;
    for (std::uint32_t c = n + 1; c < node.subtree_end; c = nodes[c].subtree_end, ++children) {
      check(nodes[c].parent == n);
      if (node.kind() == dravik::NodeKind::array) check(nodes[c].key.array_index() == children);
      if (node.kind() == dravik::NodeKind::object) {
        const dravik::KeyRef key = nodes[c].key;
        check(key.key_start() > node.start && key.key_end() <= nodes[c].start);
        check(text[key.key_start()] == '"' && text[key.key_end() - 1] == '"');
      }
    }
    check(children == node.child_count());
    check(dravik::children_of(nodes, n).size() == node.child_count());
  }

  check(!index.line_starts.empty() && index.line_starts[0] == 0);
  for (std::size_t i = 1; i < index.line_starts.size(); ++i) {
    check(index.line_starts[i] > index.line_starts[i - 1]);
    check(text[index.line_starts[i] - 1] == '\n');
  }

  // Fully expanded, every node is a row in id order; collapsed, only the root.
  dravik::ExpandedSet all;
  for (std::uint32_t n = 0; n < count; ++n) all.insert(n);
  const dravik::TreeWindow window = dravik::tree_window(nodes, all, 0, UINT64_MAX);
  check(window.total == count && window.ids.size() == count);
  for (std::uint32_t n = 0; n < count; ++n) check(window.ids[n] == n);
  // A page's rows count depths as they go; each must be what the node's own walk gives.
  const std::vector<dravik::TreeRow> rows = dravik::tree_rows(index, text, window.ids);
  for (std::uint32_t n = 0; n < count; ++n) check(rows[n].depth == depths[n]);
  check(dravik::tree_window(nodes, dravik::ExpandedSet{}, 0, 10).total == 1);

  // Pointers: bounded, since each costs one step per level.
  std::unordered_map<std::string, std::uint32_t> first_with_pointer;
  const std::uint32_t checked = count < 3000 ? count : 3000;
  for (std::uint32_t n = 0; n < checked; ++n) {
    const dravik::NodePaths paths = dravik::node_paths(nodes, text, n);
    check(paths.path.front() == '$');
    const std::uint32_t first = first_with_pointer.emplace(paths.pointer, n).first->second;
    const std::optional<std::uint32_t> found = dravik::node_by_pointer(nodes, text, paths.pointer);
    if (found) {
      check(*found == first);
    } else {
      // Only a node under a later duplicate member can miss: the lookup took the first member,
      // whose value lacks the rest of the path. So some ancestor must not map back to itself.
      bool shadowed = false;
      for (std::uint32_t a = nodes[n].parent; a != 0 && a != dravik::kNoNode && !shadowed;
           a = nodes[a].parent) {
        const std::string pointer = dravik::node_paths(nodes, text, a).pointer;
        shadowed = dravik::node_by_pointer(nodes, text, pointer) != a;
      }
      check(shadowed);
    }
    const dravik::TreeRow row = dravik::tree_row(index, text, n);
    check(row.id == n && row.line >= 1 && row.column >= 1 && row.depth == depths[n]);
    check(dravik::visible_row_of(nodes, all, n).row == n);
  }
}

// Expansion steps drawn from the input's own bytes, applied to the counted tree and, the literal
// way, to a bare set: pages, totals and rows must agree with the walk after every step.
void check_expansions(std::span<const dravik::Node> nodes, std::string_view text) {
  const auto count = static_cast<std::uint32_t>(nodes.size());
  if (count > 20000) return;  // each step walks every row
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ text.size();
  for (unsigned char c : text) state = (state ^ c) * 0x100000001B3ull;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const auto mark = [](dravik::ExpandedSet& set, std::uint32_t n, bool on) {
    if (on) {
      set.insert(n);
    } else {
      set.erase(n);
    }
  };
  dravik::ExpandedTree tree;
  dravik::ExpandedSet model{0};
  tree.reset_set().insert(0);
  tree.prepare(nodes);
  for (int step = 0; step < 12; ++step) {
    const auto id = static_cast<std::uint32_t>(next() % count);
    const bool on = next() % 3 != 0;
    switch (next() % 5) {
      case 0:
        tree.set_expanded(nodes, id, on);
        mark(model, id, on);
        break;
      case 1:
        tree.set_subtree_expanded(nodes, id, on);
        for (std::uint32_t n = id; n < nodes[id].subtree_end; ++n) {
          if (dravik::is_container(nodes[n].kind())) mark(model, n, on);
        }
        break;
      case 2: {
        const auto depth = static_cast<std::uint32_t>(next() % 6);
        tree.expand_to_depth(nodes, depth);
        model.clear();
        for (std::uint32_t n = 0; n < count; ++n) {
          if (dravik::is_container(nodes[n].kind()) && dravik::depth_of(nodes, n) < depth) {
            model.insert(n);
          }
        }
        break;
      }
      case 3:
        tree.collapse_all(nodes);
        model.clear();
        model.insert(0);
        break;
      default:
        dravik::reveal_ancestors(nodes, tree, id);
        dravik::reveal_ancestors(nodes, model, id);
        break;
    }
    check(tree.set() == model);
    const dravik::TreeWindow want = dravik::tree_window(nodes, model, 0, UINT64_MAX);
    const dravik::TreeWindow got = dravik::tree_window(nodes, tree, 0, UINT64_MAX);
    check(got.ids == want.ids && got.total == want.total);
    const std::uint64_t offset = next() % (want.total + 2);
    const dravik::TreeWindow page = dravik::tree_window(nodes, tree, offset, 7);
    check(page.ids == dravik::tree_window(nodes, model, offset, 7).ids);
    const auto probe = static_cast<std::uint32_t>(next() % count);
    const dravik::VisibleRow row = dravik::visible_row_of(nodes, tree, probe);
    const dravik::VisibleRow walked = dravik::visible_row_of(nodes, model, probe);
    check(row.visible == walked.visible && (!row.visible || row.row == walked.row));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::span<const std::uint8_t> bytes(data, size);
  const dravik::ScanResult fast = dravik::scan_document(text);
  const auto same = [&](const dravik::ScanResult& other) {
    check(fast.ok() == other.ok());
    if (fast.ok()) {
      check(fast->nodes == other->nodes && fast->line_starts == other->line_starts);
    } else {
      check(fast.error() == other.error());
    }
  };
  // Every kernel of the block index, which must take exactly the documents that scan, and the
  // byte-by-byte scanner alone.
  using dravik::detail::ScanKernel;
  for (const ScanKernel kernel :
       {ScanKernel::portable, ScanKernel::sse42, ScanKernel::avx2, ScanKernel::avx512}) {
    if (!dravik::detail::scan_kernel_available(kernel)) continue;
    same(dravik::detail::scan_document_with(bytes, kernel));
    check(dravik::detail::scan_document_indexed(bytes, kernel).has_value() == fast.ok());
  }
  same(dravik::detail::scan_document_bytewise(bytes));
  // Into the tables of an earlier result, whatever they held.
  same(dravik::scan_document(bytes,
                             dravik::scan_document(std::string_view("[[1,2],{\"a\":3}]")).value()));
  if (fast.ok()) {
    same(dravik::scan_document(bytes, dravik::scan_document(bytes).value()));
  }
  if (!fast.ok()) {
    check(fast.error().byte_offset <= size && !fast.error().message.empty());
  } else {
    check_table(*fast, text);
    check_expansions(fast->nodes, text);
  }
  // The decoder takes any bytes.
  const std::string decoded = dravik::decode_string_token(text);
  check(dravik::is_valid_utf8(decoded));
  return 0;
}
