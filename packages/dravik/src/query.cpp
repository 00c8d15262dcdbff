// JSONPath queries over a document: the in-memory value, the run and the match rows.
#include "dravik/query.h"

#include <algorithm>
#include <cstdint>

namespace dravik {
namespace {

// Work allowed per node of the document, where that is more than the evaluator's default bound.
constexpr std::uint64_t kWorkPerNode = 8;

// Appends "/" and a member name escaped for a JSON pointer ("~" as "~0", then "/" as "~1").
void append_pointer_token(std::string& pointer, std::string_view name) {
  pointer += '/';
  for (const char c : name) {
    if (c == '~') {
      pointer += "~0";
    } else if (c == '/') {
      pointer += "~1";
    } else {
      pointer += c;
    }
  }
}

}  // namespace

support::Result<json::Document> parse_value_for_query(std::string_view text) {
  support::Result<json::Document> doc = json::read(text);
  if (!doc.ok()) return support::error("could not parse document for query: " + doc.error());
  return std::move(doc).value();
}

std::string pointer_of_path(const jsonpath::NormalizedPath& path) {
  std::string pointer;
  for (const jsonpath::PathElement& element : path) {
    if (element.is_index) {
      pointer += '/';
      pointer += std::to_string(element.index);
    } else {
      append_pointer_token(pointer, element.name);
    }
  }
  return pointer;
}

support::Result<QueryResult> run_jsonpath(const DocumentIndex& index, std::string_view text,
                                          const json::Value& value, std::string_view expression,
                                          std::uint64_t limit) {
  support::Result<jsonpath::Query, jsonpath::ParseError> query = jsonpath::parse(expression);
  if (!query.ok()) {
    return support::error("invalid JSONPath: at position " +
                          std::to_string(query.error().position) + ", " + query.error().message);
  }
  // The evaluator's default work bound stops runaway queries on small documents; a large
  // document gets room for queries whose work grows with it (a descendant walk with a filter).
  jsonpath::EvalOptions options;
  options.max_work = std::max<std::uint64_t>(options.max_work, kWorkPerNode * index.nodes.size());
  // Only the matches that can become rows need paths; the others are counted.
  options.max_kept = static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX));
  support::Result<jsonpath::NodeList> matches = jsonpath::evaluate_nodes(*query, value, options);
  if (!matches.ok()) return support::error(matches.error());

  QueryResult result;
  result.total = matches->count();
  NodeLocator locator(index.nodes, text);
  auto add_rows = [&](const jsonpath::NodeList& list, std::size_t from) {
    for (std::size_t i = from; i < list.size() && result.rows.size() < limit; ++i) {
      const std::optional<std::uint32_t> id = locator.by_path(list.path(i));
      if (id) result.rows.push_back(tree_row(index, text, *id));
    }
  };
  add_rows(*matches, 0);
  if (result.rows.size() < limit && matches->size() < result.total) {
    // Some kept matches named no node (a repeated member name leads elsewhere in the table), so
    // the rows go on with matches that were only counted: the same evaluation, keeping them all.
    const std::size_t seen = matches->size();
    options.max_kept = static_cast<std::size_t>(-1);
    matches = jsonpath::evaluate_nodes(*query, value, options);
    if (!matches.ok()) return support::error(matches.error());
    add_rows(*matches, seen);
  }
  result.truncated = result.total > result.rows.size();
  return result;
}

}  // namespace dravik
