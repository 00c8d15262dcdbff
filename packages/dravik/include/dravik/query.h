// JSONPath (RFC 9535) over a document: the query runs on the document's in-memory JSON value,
// and every match is mapped back to its node through the match's normalized path, so that
// results are ordinary tree rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// Runs `expression` on `value` (built from `text`, as `index` was) and maps the matches to rows.
// A query that does not parse fails with "invalid JSONPath: at position {}, {}".
support::Result<QueryResult> run_jsonpath(const DocumentIndex& index, std::string_view text,
                                          const json::Value& value, std::string_view expression,
                                          std::uint64_t limit);

}  // namespace dravik
