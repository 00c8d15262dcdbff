// Rows of the tree view and node lines.
#include "dravik/index.h"

namespace dravik {
namespace {

std::string container_preview(const Node& node) {
  const bool one = node.child_count() == 1;
  if (node.kind() == NodeKind::object) {
    return "{ " + std::to_string(node.child_count()) + (one ? " key }" : " keys }");
  }
  return "[ " + std::to_string(node.child_count()) + (one ? " item ]" : " items ]");
}

std::string_view span_text(std::string_view text, std::uint32_t start, std::uint32_t end) {
  return text.substr(start, end - start);
}

TreeRow row_at_depth(const DocumentIndex& index, std::string_view text, std::uint32_t id,
                     std::uint32_t depth) {
  const Node& node = index.nodes[id];
  TreeRow row;
  row.id = id;
  const LineColumn at = line_column_of(index.line_starts, node.start);
  row.line = at.line;
  row.column = at.column;
  if (node.parent != kNoNode) row.parent_id = node.parent;
  if (node.key.is_key()) {
    row.key =
        cut_to_chars(decode_string_token(span_text(text, node.key.key_start(), node.key.key_end())),
                     kShownKeyChars);
  } else if (node.key.is_index()) {
    row.array_index = node.key.array_index();
  }
  row.value_type = node.kind();
  row.child_count = node.child_count();
  row.depth = depth;
  row.byte_start = node.start;
  row.byte_end = node.end;
  row.preview = is_container(node.kind())
                    ? container_preview(node)
                    : display_text(span_text(text, node.start, node.end), kPreviewChars);
  return row;
}

}  // namespace

TreeRow tree_row(const DocumentIndex& index, std::string_view text, std::uint32_t id) {
  return row_at_depth(index, text, id, depth_of(index.nodes, id));
}

std::vector<TreeRow> tree_rows(const DocumentIndex& index, std::string_view text,
                               std::span<const std::uint32_t> ids) {
  std::vector<TreeRow> rows;
  rows.reserve(ids.size());
  std::uint32_t prev = kNoNode;
  std::uint32_t prev_depth = 0;
  for (const std::uint32_t id : ids) {
    // The parent of a row is the previous row or one of its ancestors when the rows are
    // consecutive in document order: climbing from the previous row costs what the depths fell
    // by, so a page costs one walk from the root, not one per row.
    const std::uint32_t parent = index.nodes[id].parent;
    std::uint32_t n = prev;
    std::uint32_t d = prev_depth;
    while (n != parent && n != kNoNode && n > parent) {
      n = index.nodes[n].parent;
      --d;
    }
    const std::uint32_t depth = parent == kNoNode ? 0
                                : n == parent     ? d + 1
                                                  : depth_of(index.nodes, id);
    rows.push_back(row_at_depth(index, text, id, depth));
    prev = id;
    prev_depth = depth;
  }
  return rows;
}

std::uint32_t line_of_node(const DocumentIndex& index, std::uint32_t id) {
  return line_column_of(index.line_starts, index.nodes[id].start).line;
}

std::string node_raw_text(std::span<const Node> nodes, std::string_view text, std::uint32_t id) {
  const std::string_view raw = span_text(text, nodes[id].start, nodes[id].end);
  return is_valid_utf8(raw) ? std::string(raw) : std::string("\xEF\xBF\xBD");
}

}  // namespace dravik
