// The tree and node commands: visible-row pages, the expanded set, one node's value and path.
#include "commands/tree_commands.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "commands/reply.h"
#include "documents/access.h"
#include "documents/document_store.h"
#include "documents/encoding.h"
#include "dravik/expanded_tree.h"
#include "dravik/index.h"

namespace larkspan::commands {
namespace {

// One page of visible rows; `total` is the window's count of every visible row in the tree, not
// the size of `rows`.
struct TreePage {
  std::vector<dravik::TreeRow> rows;
  std::uint64_t total = 0;
};

// Null reply after a change of the expanded set, which `change` makes on a document with a
// node table (it is handed the document and its nodes).
template <typename Change>
Reply change_expanded(AppState& state, std::uint32_t id, Change&& change) {
  // The change runs under the documents lock inside with_tree; a document without a node table
  // fails with kNoTree before `change` is called, and any other outcome answers an empty Status.
  auto done = with_tree(state, id, kNoTree,
                        [&](Document& doc, const dravik::DocumentIndex& index) -> support::Status {
                          change(doc, std::span<const dravik::Node>(index.nodes));
                          return {};
                        });
  if (!done) return support::error(std::move(done).error());
  return null_reply();
}

// Up to `limit` visible rows from `offset` on, with the number of visible rows.
TreePage tree_page(Document& doc, const dravik::DocumentIndex& index, std::uint64_t offset,
                   std::uint64_t limit) {
  // Prepared before each window is taken; build_document already does this once outside the lock,
  // so the first page does not pay that pass here.
  doc.expanded.prepare(index.nodes);
  // tree_window picks the ids of the visible rows from `offset` on and the total; tree_rows builds
  // rows only for those ids from the node table and the text.
  const auto window = dravik::tree_window(index.nodes, doc.expanded, offset, limit);
  TreePage out;
  out.total = window.total;
  out.rows = dravik::tree_rows(index, doc.text.bytes(), window.ids);
  return out;
}

// At most `max_bytes` of the node's text, cut at a character boundary.
std::string value_prefix(const Document& doc, const dravik::Node& node, std::uint64_t max_bytes) {
  // The node's span is start to end in the document text; utf8_prefix shortens it to at most
  // `max_bytes` without splitting a character.
  const std::string_view raw =
      encoding::utf8_prefix(doc.text.bytes().substr(node.start, node.end - node.start),
                            static_cast<std::size_t>(max_bytes));
  // If the cut text still fails the UTF-8 check, the three-byte replacement character is answered
  // instead, so this never returns invalid UTF-8.
  return dravik::is_valid_utf8(raw) ? std::string(raw) : std::string("\xEF\xBF\xBD");
}

// Expands the node's ancestors and answers its visible row.
support::Result<std::uint64_t> reveal(Document& doc, const dravik::DocumentIndex& index,
                                      std::uint32_t node_id) {
  // Checked before the expanded set is touched, so an unknown id changes nothing.
  if (node_id >= index.nodes.size()) return support::error(std::string(kUnknownNodeId));
  doc.expanded.prepare(index.nodes);
  // The ancestors stay expanded after the reply: revealing a node changes the document's expanded
  // set for every later page.
  dravik::reveal_ancestors(index.nodes, doc.expanded, node_id);
  const auto visible = dravik::visible_row_of(index.nodes, doc.expanded, node_id);
  // Even with its ancestors expanded the node may not count as visible, and then the answer is an
  // error rather than a row.
  if (!visible.visible) return support::error("node is not visible");
  return visible.row;
}

// What reveal_tree_window gathers under one lock before writing its reply.
struct Revealed {
  std::uint64_t row = 0;
  std::uint64_t offset = 0;
  TreePage page;
  std::string path;
  std::string value;
};

}  // namespace

Reply get_tree_window(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(offset, args.usize("offset"));
  LARKSPAN_TRY(limit, args.usize("limit"));
  // The page size is `limit` cut to kPageCap; a request beyond the cap gets a shorter page, while
  // `total` still counts every visible row.
  const std::uint64_t page = std::min(limit, dravik::kPageCap);
  auto result = with_tree(
      state, id, kNoTreeRawView,
      [&](Document& doc, const dravik::DocumentIndex& index) -> support::Result<TreePage> {
        return tree_page(doc, index, offset, page);
      });
  if (!result) return support::error(std::move(result).error());
  // The reply is written after with_tree returns, so the documents lock is not held while the JSON
  // is built; the reserve allows about 200 bytes a row.
  std::string out = reply_buffer();
  out.reserve(128 + result->rows.size() * 200);
  JsonObject obj(out);
  write_tree_rows(obj, result->rows);
  obj.u64("total", result->total);
  obj.close();
  return out;
}

Reply set_node_expanded(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(node_id, args.u32("nodeId"));
  LARKSPAN_TRY(expanded, args.boolean("expanded"));
  // An out-of-range node id is ignored: nothing changes and the reply is still null, unlike
  // get_node_value, which answers kUnknownNodeId.
  return change_expanded(state, id, [&](Document& doc, const auto& nodes) {
    if (node_id < nodes.size()) doc.expanded.set_expanded(nodes, node_id, expanded);
  });
}

Reply set_subtree_expanded(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(node_id, args.u32("nodeId"));
  LARKSPAN_TRY(expanded, args.boolean("expanded"));
  return change_expanded(state, id, [&](Document& doc, const auto& nodes) {
    if (node_id < nodes.size()) doc.expanded.set_subtree_expanded(nodes, node_id, expanded);
  });
}

Reply expand_to_depth(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(depth, args.u32("depth"));
  return change_expanded(state, id, [&](Document& doc, const auto& nodes) {
    // take_tree_ahead always clears the set expand_tree_ahead built, and installs it only when it
    // was built for this depth and is still prepared for this node table; otherwise the expansion
    // is computed here.
    if (!take_tree_ahead(doc, depth)) doc.expanded.expand_to_depth(nodes, depth);
  });
}

Reply collapse_all(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  return change_expanded(
      state, id, [&](Document& doc, const auto& nodes) { doc.expanded.collapse_all(nodes); });
}

Reply get_node_value(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(node_id, args.u32("nodeId"));
  // For display: at most this many bytes of the text, cut at a character boundary (the row's
  // byte span tells the page whether it got the whole text).
  LARKSPAN_TRY(max_bytes, args.optional_usize("maxBytes"));
  auto text = with_tree(
      state, id, kNoTree,
      [&](Document& doc, const dravik::DocumentIndex& index) -> support::Result<std::string> {
        if (node_id >= index.nodes.size()) return support::error(std::string(kUnknownNodeId));
        // Without maxBytes the whole raw text is answered; with it only a prefix, or the
        // replacement character when the cut text is not valid UTF-8.
        if (!max_bytes) return dravik::node_raw_text(index.nodes, doc.text.bytes(), node_id);
        return value_prefix(doc, index.nodes[node_id], *max_bytes);
      });
  if (!text) return support::error(std::move(text).error());
  return text_reply(*text);
}

Reply get_node_path(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(node_id, args.u32("nodeId"));
  // For display: every key cut as a row's key is; without it the paths are whole, to copy.
  dravik::KeyForm form = dravik::KeyForm::whole;
  // cutKeys is read only when given; when given but not a boolean, the argument error is the
  // reply.
  if (args.given("cutKeys")) {
    LARKSPAN_TRY(cut, args.boolean("cutKeys"));
    if (cut) form = dravik::KeyForm::shown;
  }
  auto paths = with_tree(
      state, id, kNoTree,
      [&](Document& doc, const dravik::DocumentIndex& index) -> support::Result<dravik::NodePaths> {
        if (node_id >= index.nodes.size()) return support::error(std::string(kUnknownNodeId));
        return dravik::node_paths(index.nodes, doc.text.bytes(), node_id, form);
      });
  if (!paths) return support::error(std::move(paths).error());
  std::string out = reply_buffer();
  JsonObject obj(out);
  write_path_field(obj, paths->path);
  write_pointer_field(obj, paths->pointer);
  obj.close();
  return out;
}

Reply reveal_node(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(node_id, args.u32("nodeId"));
  auto row = with_tree(
      state, id, kNoTree,
      [&](Document& doc, const dravik::DocumentIndex& index) -> support::Result<std::uint64_t> {
        return reveal(doc, index, node_id);
      });
  if (!row) return support::error(std::move(row).error());
  std::string out = reply_buffer();
  write_u64(out, *row);
  return out;
}

Reply reveal_tree_window(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(node_id, args.u32("nodeId"));
  LARKSPAN_TRY(before, args.usize("before"));
  LARKSPAN_TRY(limit, args.usize("limit"));
  LARKSPAN_TRY(detail_bytes, args.usize("detailBytes"));
  const std::uint64_t page = std::min(limit, dravik::kPageCap);
  auto result = with_tree(
      state, id, kNoTree,
      [&](Document& doc, const dravik::DocumentIndex& index) -> support::Result<Revealed> {
        auto row = reveal(doc, index, node_id);
        if (!row) return support::error(std::move(row).error());
        Revealed out;
        out.row = *row;
        // The page starts `before` rows above the node, clamped at the top: row 50 with before 10
        // gives offset 40, row 3 with before 10 gives 0.
        out.offset = *row - std::min(*row, before);
        // Taken after reveal, so the page already shows the ancestors that reveal expanded.
        out.page = tree_page(doc, index, out.offset, page);
        out.path =
            dravik::node_paths(index.nodes, doc.text.bytes(), node_id, dravik::KeyForm::shown).path;
        // Indexing is in range here because reveal already answered an error for an id past the
        // node table.
        out.value = value_prefix(doc, index.nodes[node_id], detail_bytes);
        return out;
      });
  if (!result) return support::error(std::move(result).error());
  std::string out = reply_buffer();
  out.reserve(256 + result->page.rows.size() * 200 + result->value.size());
  JsonObject obj(out);
  obj.u64("row", result->row);
  obj.u64("offset", result->offset);
  write_tree_rows(obj, result->page.rows);
  obj.u64("total", result->page.total);
  write_path_field(obj, result->path);
  obj.string("value", result->value);
  obj.close();
  return out;
}

}  // namespace larkspan::commands
