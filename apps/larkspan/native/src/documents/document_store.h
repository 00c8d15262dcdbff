// The document store's operations: building, inserting, closing and releasing a document, the
// two records that describe a document to the page, and the caches built on first use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/jsonl.h"
#include "dravik/parse.h"
#include "json/value.h"
#include "state/app_state.h"
#include "support/result.h"

namespace larkspan {

struct DocumentMetadata {
  std::string path;
  std::uint64_t size_bytes = 0;
  std::string encoding;
  dravik::DocumentFormat format = dravik::DocumentFormat::json;
  std::uint32_t line_count = 0;
  std::uint32_t node_count = 0;
};

struct DocumentInfo {
  std::uint32_t id = 0;
  DocumentMetadata metadata;
  std::optional<dravik::ParseError> parse_error;
};

// A new document's contents: own line-start table, and for json the scan result.
struct ParsedText {
  // Empty when the index's table holds every line feed (Document::line_starts).
  std::vector<std::uint32_t> line_starts;
  std::optional<dravik::DocumentIndex> index;
  std::optional<dravik::ParseError> parse_error;
};
// Whether other threads fault a large text's node table in ahead of its scan (see
// pages_ahead.h). Not at launch, where they would contend with the window's own start for the
// process's memory map.
enum class PagesAheadUse : std::uint8_t { for_large_texts, never };
// Builds the tables of `text` (scanned only when `format` is json).
ParsedText parse_text(std::string_view text, dravik::DocumentFormat format,
                      PagesAheadUse pages = PagesAheadUse::for_large_texts);
// What replace_contents takes out of a document: released by its holder, after the lock.
struct ReplacedContents {
  DocumentText text;
  std::optional<dravik::DocumentIndex> index;
  std::vector<std::uint32_t> line_starts;
  dravik::ExpandedTree expanded;
  std::optional<ExpandedAhead> expanded_ahead;
  std::optional<std::vector<dravik::JsonlRecord>> jsonl_records;
  // Declared last, so released first: it views `text`.
  std::optional<json::Document> cached_value;
};
// Replaces a document's text, tables and expanded tree in place; both caches are dropped. The
// old ones are handed back, so that the caller releases them once the lock is gone.
ReplacedContents replace_contents(Document& doc, DocumentText text, ParsedText parsed,
                                  dravik::ExpandedTree expanded, std::uint64_t size_bytes,
                                  std::string encoding);

DocumentMetadata metadata_of(const Document& doc);

// A document built outside the store, parsed and counted: no id, no lock taken.
BuiltDocument build_document(std::string path, DocumentText text, std::uint64_t size_bytes,
                             std::string encoding, dravik::DocumentFormat format,
                             std::string file_path = {},
                             PagesAheadUse pages = PagesAheadUse::for_large_texts);
// Draws the built document's id from next_id and inserts it under `documents` (taken alone).
// Fails with "state lock poisoned" (the document is released, the id stays used).
support::Result<DocumentInfo> insert_built(AppState& state, BuiltDocument built);

// Expands a just built document's tree to `depth` beside its own expanded set, exactly as
// "expand_to_depth" would, so that the view's first "expand_to_depth" to that depth costs
// nothing. Nothing for a document without a counted node table.
void expand_tree_ahead(Document& doc, std::uint32_t depth);

// Makes the tree expanded ahead the document's expanded set when it was expanded to `depth`;
// false otherwise. Either way the tree ahead is gone afterwards: it serves the first
// "expand_to_depth" only.
bool take_tree_ahead(Document& doc, std::uint32_t depth);

// Builds the document, draws its id from next_id and inserts it under `documents` (taken alone).
// Fails with "state lock poisoned" (the document is released, the id stays used). `file_path` is
// the file's own name for a document read from disk (see Document::file_path), else empty.
support::Result<DocumentInfo> insert_document(AppState& state, std::string path, DocumentText text,
                                              std::uint64_t size_bytes, std::string encoding,
                                              dravik::DocumentFormat format,
                                              std::string file_path = {});
// Releases everything the document owns (its text buffer or mapping, tables, caches).
void drop_document(Document&& doc);

// Removes document `id` (when open) and releases it. A file opened twice has two documents:
// the path map entry of the closed one goes to the newest other document of the same file, or
// away when there is none. Fails only with "state lock poisoned" from `documents`.
support::Status close_document(AppState& state, std::uint32_t id);

// The in-memory JSON value, built on first use when size_bytes is within `limit` (bytes).
support::Result<const json::Document*> ensure_value(Document& doc, std::uint64_t limit);
// The JSON Lines records, built on first use.
const std::vector<dravik::JsonlRecord>& ensure_records(Document& doc);

}  // namespace larkspan
