// Any byte string: the scanner returns a table or an error and never misbehaves; a table keeps
// every structural invariant the tree queries rely on, and every node's pointer leads back to
// the first node in document order that has the same pointer (duplicate keys: first wins).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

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
  check(nodes[0].key.is_none() && nodes[0].parent == dravik::kNoNode && nodes[0].depth == 0);
  check(nodes[0].subtree_end == count);

  for (std::uint32_t n = 0; n < count; ++n) {
    const Node& node = nodes[n];
    check(n < node.subtree_end && node.subtree_end <= count);
    check(node.start < node.end && node.end <= text.size());
    if (n > 0) {
      // Descendants follow their ancestors directly; spans nest.
      const Node& parent = nodes[node.parent];
      check(node.parent < n && n < parent.subtree_end && node.subtree_end <= parent.subtree_end);
      check(parent.start < node.start && node.end <= parent.end);
      check(node.depth == parent.depth + 1);
      check(parent.kind == dravik::NodeKind::array ? node.key.is_index() : node.key.is_key());
    }
    if (!dravik::is_container(node.kind)) {
      check(node.child_count == 0 && node.subtree_end == n + 1);
      continue;
    }
    std::uint32_t children = 0;
    for (std::uint32_t c = n + 1; c < node.subtree_end; c = nodes[c].subtree_end, ++children) {
      check(nodes[c].parent == n);
      if (node.kind == dravik::NodeKind::array) check(nodes[c].key.array_index() == children);
      if (node.kind == dravik::NodeKind::object) {
        const dravik::KeyRef key = nodes[c].key;
        check(key.key_start() > node.start && key.key_end() <= nodes[c].start);
        check(text[key.key_start()] == '"' && text[key.key_end() - 1] == '"');
      }
    }
    check(children == node.child_count);
    check(dravik::children_of(nodes, n).size() == node.child_count);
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
  check(dravik::tree_window(nodes, {}, 0, 10).total == 1);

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
    check(row.id == n && row.line >= 1 && row.column >= 1);
    check(dravik::visible_row_of(nodes, all, n).row == n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const dravik::ScanResult fast = dravik::scan_document(text);
  const dravik::ScanResult portable = dravik::detail::scan_document_portable({data, size});
  check(fast.ok() == portable.ok());
  if (!fast.ok()) {
    check(fast.error() == portable.error());
    check(fast.error().byte_offset <= size && !fast.error().message.empty());
  } else {
    check(fast->nodes == portable->nodes && fast->line_starts == portable->line_starts);
    check_table(*fast, text);
  }
  // The decoder takes any bytes.
  const std::string decoded = dravik::decode_string_token(text);
  check(dravik::is_valid_utf8(decoded));
  return 0;
}
