// Queries over a scanned document: tree pages through a set of expanded containers, rows for the
// view, paths and JSON pointers, raw node text and the one lenient decoder of string tokens.
// Every operation is a pure function of the node table, the document bytes and (for the tree)
// the expanded set. Node ids passed in must be below the node count; callers check that first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/expanded_set.h"
#include "dravik/parse.h"

namespace dravik {

// ---- Tree navigation ----------------------------------------------------------------------

// Most rows, lines or records one page of a view holds: the tree, raw-lines and records commands
// cap every page they answer at it.
inline constexpr std::uint64_t kPageCap = 5000;

// Direct children of node `id`, in document order (empty for scalars and empty containers).
std::vector<std::uint32_t> children_of(std::span<const Node> nodes, std::uint32_t id);

// A node is visible when every one of its ancestors is in the expanded set; the root always is
// (row 0). Visible rows are numbered in document order from 0.
struct TreeWindow {
  std::vector<std::uint32_t> ids;  // visible rows [offset, offset + limit)
  std::uint64_t total = 0;         // number of visible rows
};
TreeWindow tree_window(std::span<const Node> nodes, const ExpandedSet& expanded,
                       std::uint64_t offset, std::uint64_t limit);

struct VisibleRow {
  bool visible = false;
  std::uint64_t row = 0;  // meaningful only when visible
};
VisibleRow visible_row_of(std::span<const Node> nodes, const ExpandedSet& expanded,
                          std::uint32_t id);

// Inserts the root and every ancestor of `id` (not `id` itself) into the set.
void reveal_ancestors(std::span<const Node> nodes, ExpandedSet& expanded, std::uint32_t id);

// ---- Rows, paths, pointers ----------------------------------------------------------------

// Longest preview, in characters, before it is cut and ended with "…".
inline constexpr std::size_t kPreviewChars = 200;
// Longest key shown in a row or a display path, cut like a preview: a key may be megabytes long.
inline constexpr std::size_t kShownKeyChars = kPreviewChars;

struct TreeRow {
  std::uint32_t id = 0;
  std::optional<std::uint32_t> parent_id;    // absent for the root
  std::optional<std::string> key;            // decoded object key, cut after kShownKeyChars
  std::optional<std::uint32_t> array_index;  // index within an array; absent otherwise
  NodeKind value_type = NodeKind::null;
  std::uint32_t child_count = 0;
  std::uint32_t depth = 0;
  std::uint64_t byte_start = 0;
  std::uint64_t byte_end = 0;  // exclusive
  std::uint32_t line = 1;      // of byte_start, from 1
  std::uint32_t column = 1;    // of byte_start, from 1, bytes
  // "{ 3 keys }", "[ 1 item ]", or a scalar's source text (U+FFFD when not valid UTF-8), cut after
  // kPreviewChars characters.
  std::string preview;

  friend bool operator==(const TreeRow&, const TreeRow&) = default;
};

// `text` is the document the index was scanned from.
TreeRow tree_row(const DocumentIndex& index, std::string_view text, std::uint32_t id);
// The rows of `ids`, as tree_row gives them; quicker for the consecutive rows of a tree page.
std::vector<TreeRow> tree_rows(const DocumentIndex& index, std::string_view text,
                               std::span<const std::uint32_t> ids);

// Line of the node's first byte, from 1 (TreeRow::line).
std::uint32_t line_of_node(const DocumentIndex& index, std::uint32_t id);

struct NodePaths {
  std::string path;     // display form: $.a[2]['b c']
  std::string pointer;  // RFC 6901: /a/2/b c; "" for the root
};
// Whole keys give the paths to copy and to look up; shown keys, each cut after kShownKeyChars
// characters, the ones to display, which stay short whatever the keys' lengths.
enum class KeyForm : std::uint8_t { whole, shown };
NodePaths node_paths(std::span<const Node> nodes, std::string_view text, std::uint32_t id,
                     KeyForm form = KeyForm::whole);

// The pointer for display: every reference token cut after kShownKeyChars characters (it is cut
// unescaped and escaped again, so no escape is split). Not a pointer to look up any more.
std::string shown_pointer(std::string_view pointer);

// The node that an RFC 6901 pointer addresses; with duplicate keys the first member wins.
// The text before the first "/" is ignored.
std::optional<std::uint32_t> node_by_pointer(std::span<const Node> nodes, std::string_view text,
                                             std::string_view pointer);

// The node's source text, whole; U+FFFD when it is not valid UTF-8.
std::string node_raw_text(std::span<const Node> nodes, std::string_view text, std::uint32_t id);

// Appends the source text of a value that scans without the white space between its tokens:
// one line of JSON, strings and numbers byte for byte as written.
void append_without_white_space(std::string& out, std::string_view value_text);

// Decodes a string token (quotes optional). Never fails: invalid UTF-8 gives U+FFFD, unknown
// escapes are kept as written, malformed \u escapes and lone surrogates are dropped.
std::string decode_string_token(std::string_view token);

// Reads four hex digits of a \u escape from valid UTF-8 `text` at `pos`, consuming each
// character as it is read: on failure `pos` is past the offending character (or at the end).
std::optional<std::uint16_t> read_hex4(std::string_view text, std::size_t& pos);

// ---- UTF-8 display helpers shared by previews and summaries -------------------------------

bool is_valid_utf8(std::string_view text);
// `text` (valid UTF-8) whole when it has at most max_chars characters, else its first max_chars
// characters followed by "…".
std::string cut_to_chars(std::string_view text, std::size_t max_chars);
// The display form of raw bytes: U+FFFD when not valid UTF-8, then cut_to_chars.
std::string display_text(std::string_view bytes, std::size_t max_chars);

}  // namespace dravik
