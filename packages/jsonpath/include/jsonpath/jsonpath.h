// JSONPath (RFC 9535) queries over json::Value documents.
//
//   auto query = jsonpath::parse("$.store.book[?@.price < 10].title");
//   if (!query) { /* query.error().position, query.error().message */ }
//   auto nodes = jsonpath::evaluate_nodes(*query, doc.root());
//   for (std::size_t i = 0; i < nodes->size(); ++i) use(nodes->value(i), nodes->path(i));
//
// A Query is parsed once, immutable, cheap to copy and safe to evaluate from several threads at
// once. Evaluation keeps the nodelist order and duplicates of the standard. Results hold
// json::Value handles, so they are valid while the json::Document lives; paths own their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "support/result.h"

namespace jsonpath {

// Where and why parsing stopped: `position` is a byte offset into the query text.
struct ParseError {
  std::size_t position = 0;
  std::string message;  // short description, e.g. "expected ']'"
};

namespace detail {
struct QueryData;
}

class Query {
 public:
  // True when the query can select at most one node (only name and index selectors, no
  // descendant segments).
  bool is_singular() const;

 private:
  friend support::Result<Query, ParseError> parse(std::string_view text);
  friend struct detail::QueryData;
  explicit Query(std::shared_ptr<const detail::QueryData> data) : data_(std::move(data)) {}
  std::shared_ptr<const detail::QueryData> data_;
};

// Parses a whole query: it starts with "$" and nothing may follow its last segment. Function
// arguments and results are type-checked here, and constant match()/search() patterns compiled.
support::Result<Query, ParseError> parse(std::string_view text);

// One step of a normalized path: a member name or an array index.
struct PathElement {
  std::string name;       // member name, when !is_index
  std::size_t index = 0;  // array index, when is_index
  bool is_index = false;

  static PathElement member(std::string_view n) { return {std::string(n), 0, false}; }
  static PathElement element(std::size_t i) { return {{}, i, true}; }
  friend bool operator==(const PathElement& a, const PathElement& b) {
    return a.is_index == b.is_index && (a.is_index ? a.index == b.index : a.name == b.name);
  }
};
using NormalizedPath = std::vector<PathElement>;

// The normalized path text: "$", then "['name']" or "[0]" per element, names escaped as the
// standard prescribes (\b \f \n \r \t \' \\, other controls as \u00xx, nothing else).
std::string normalized_path_text(const NormalizedPath& path);
void append_normalized_path(std::string& out, const NormalizedPath& path);

struct EvalOptions {
  // Upper bound on the nodes of any nodelist: the result (kept or only counted) and those between
  // segments (the nodes a descendant segment walks through do not count); exceeding it fails with
  // "query result too large".
  std::size_t max_nodes = 20'000'000;
  // How many of the result's nodes are kept with their values and paths; the rest are only
  // counted (NodeList::count()). A caller that shows the first rows of a large result needs
  // neither the memory nor the time of the others' paths.
  std::size_t max_kept = static_cast<std::size_t>(-1);
  // Upper bound on the total work (nodes visited, selectors and filter tests applied);
  // exceeding it fails with "query needs too much work". Linear queries on a document of n
  // values need a few times n.
  std::uint64_t max_work = 200'000'000;
};

inline constexpr std::string_view kResultTooLarge = "query result too large";
inline constexpr std::string_view kTooMuchWork = "query needs too much work";

namespace detail {
struct NodeListData;
}

// The result nodelist: its first nodes (all of them unless EvalOptions::max_kept says fewer),
// and how many it has in all. Values are at hand; a path is only built when asked for.
class NodeList {
 public:
  NodeList();
  NodeList(NodeList&&) noexcept;
  NodeList& operator=(NodeList&&) noexcept;
  ~NodeList();

  std::size_t size() const;     // the nodes kept: value(i) and path(i) for i < size()
  std::uint64_t count() const;  // all nodes of the result, kept or only counted
  bool empty() const { return size() == 0; }
  json::Value value(std::size_t i) const;
  NormalizedPath path(std::size_t i) const;
  std::string path_text(std::size_t i) const;  // normalized_path_text(path(i)), faster

 private:
  friend struct detail::NodeListData;
  explicit NodeList(std::unique_ptr<detail::NodeListData> data);
  std::unique_ptr<detail::NodeListData> data_;
};

// Evaluates `query` with `root` as the root node ($). Fails only when a limit of `options` is
// exceeded.
support::Result<NodeList> evaluate_nodes(const Query& query, const json::Value& root,
                                         const EvalOptions& options = {});

struct Match {
  json::Value value;
  NormalizedPath path;
};

// The same, with every path built.
support::Result<std::vector<Match>> evaluate(const Query& query, const json::Value& root,
                                             const EvalOptions& options = {});

}  // namespace jsonpath
