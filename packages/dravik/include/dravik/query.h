// JSONPath (RFC 9535) over a document: the query runs on the document's in-memory JSON value,
// and every match is mapped back to its node through the match's normalized path, so that
// results are ordinary tree rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dravik/index.h"
#include "json/value.h"
#include "jsonpath/jsonpath.h"
#include "support/result.h"

namespace dravik {

struct QueryResult {
  std::vector<TreeRow> rows;  // one per match that names a node, in match order, at most `limit`
  std::uint64_t total = 0;    // all matches, mapped or not
  bool truncated = false;     // total > rows.size()
};

// The document's whole text as an in-memory value (strict JSON, at most 127 containers deep).
// Fails with "could not parse document for query: {}" holding the reader's text. The value views
// `text`, which must outlive it.
support::Result<json::Document> parse_value_for_query(std::string_view text);

// The JSON pointer (RFC 6901) of a normalized path; "" for the root.
std::string pointer_of_path(const jsonpath::NormalizedPath& path);

// Finds the nodes that JSON pointers or normalized paths address, with exactly the results of
// node_by_pointer, but keeps the child lists of the large containers it walks: looking up many
// places below one big array or object costs one walk of it rather than one walk per lookup
// (node_by_pointer walks the siblings before an element every time). Views `nodes` and `text`.
class NodeLocator {
 public:
  NodeLocator(std::span<const Node> nodes, std::string_view text) : nodes_(nodes), text_(text) {}

  std::optional<std::uint32_t> by_pointer(std::string_view pointer);
  std::optional<std::uint32_t> by_path(const jsonpath::NormalizedPath& path);

 private:
  // One reference token, unescaped, applied to `current`.
  std::optional<std::uint32_t> step(std::uint32_t current, std::string_view token);
  std::optional<std::uint32_t> child_named(std::uint32_t object, std::string_view name);
  std::optional<std::uint32_t> child_at(std::uint32_t array, std::uint64_t index);
  std::string key_of(std::uint32_t child) const;

  std::span<const Node> nodes_;
  std::string_view text_;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> elements_;
  std::unordered_map<std::uint32_t, std::unordered_map<std::string, std::uint32_t>> members_;
};

// Runs `expression` on `value` (built from `text`, as `index` was) and maps the matches to rows.
// A query that does not parse fails with "invalid JSONPath: at position {}, {}".
support::Result<QueryResult> run_jsonpath(const DocumentIndex& index, std::string_view text,
                                          const json::Value& value, std::string_view expression,
                                          std::uint64_t limit);

}  // namespace dravik
