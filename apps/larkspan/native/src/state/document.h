// Document: one open document of the document store (AppState::documents).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dravik/expanded_tree.h"
#include "dravik/jsonl.h"
#include "dravik/parse.h"
#include "json/value.h"
#include "state/document_text.h"

namespace larkspan {

// The tree expanded to `depth` beside a document's own expanded set, made ahead of the view's
// "expand_to_depth" to that depth, which takes it instead of counting again.
struct ExpandedAhead {
  std::uint32_t depth = 0;
  dravik::ExpandedTree tree;
};

struct Document {
  // A file's canonical path as text (bytes that are not UTF-8 become U+FFFD), or the name of
  // pasted text. Never changes; "reload_document" reopens it.
  std::string path;
  // A file's canonical path as the system names it, which `path` cannot carry when the name is
  // not UTF-8; reloading opens this one. Empty for pasted text.
  std::string file_path;
  DocumentText text;
  // "UTF-8" or the Encoding Standard's name of the encoding the bytes were decoded from.
  std::string encoding;
  // Only for a json document whose text scanned.
  std::optional<dravik::DocumentIndex> index;
  // The line-start table of the whole text (every line feed), whatever the format; empty where
  // the index's table holds every line feed and serves instead (see text_line_starts).
  std::vector<std::uint32_t> line_starts;
  // Containers whose children the tree shows (only ids below the node count), with the row
  // counts that tree pages descend through.
  dravik::ExpandedTree expanded;
  // Belongs to the node table: dropped with it.
  std::optional<ExpandedAhead> expanded_ahead;
  // Built on first use; both are dropped whenever the text is replaced. cached_value holds
  // views into `text`, which is why the text is replaced together with it.
  std::optional<json::Document> cached_value;
  std::optional<std::vector<dravik::JsonlRecord>> jsonl_records;
  // A file's size as its status reported it at open or reload; a text's length in bytes.
  std::uint64_t size_bytes = 0;
  dravik::DocumentFormat format = dravik::DocumentFormat::json;
  // Edits and reloads parse without the store's lock: each draws a number when it begins and
  // puts its contents in only when no edit begun after it has put its own in first.
  std::uint64_t edits_begun = 0;
  std::uint64_t edit_applied = 0;

  // The text's own line-start table: offset 0, then the offset after every line feed.
  std::span<const std::uint32_t> text_line_starts() const {
    if (line_starts.empty() && index) return index->line_starts;
    return line_starts;
  }

  std::uint32_t node_count() const {
    return index ? static_cast<std::uint32_t>(index->nodes.size()) : 0;
  }
};

// A document built outside the store, with its parse error: its id is drawn when it goes in.
struct BuiltDocument {
  Document doc;
  std::optional<dravik::ParseError> parse_error;
};

}  // namespace larkspan
