#include "dravik/query.h"

#include <unordered_map>

namespace dravik {
namespace {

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

// Maps normalized paths to nodes exactly as node_by_pointer maps their pointers, but keeps the
// child lists of large containers it has walked, so that many matches below one big array or
// object cost one walk of it instead of one walk per match.
class NodeResolver {
 public:
  NodeResolver(std::span<const Node> nodes, std::string_view text) : nodes_(nodes), text_(text) {}

  std::optional<std::uint32_t> resolve(const jsonpath::NormalizedPath& path) {
    if (nodes_.empty()) return std::nullopt;
    std::uint32_t current = 0;
    for (const jsonpath::PathElement& element : path) {
      std::optional<std::uint32_t> next;
      const NodeKind kind = nodes_[current].kind;
      if (kind == NodeKind::object) {
        next = element.is_index ? child_named(current, std::to_string(element.index))
                                : child_named(current, element.name);
      } else if (kind == NodeKind::array) {
        // A member name can meet an array where a repeated name holds different values in the
        // node table (first occurrence) and in the in-memory value (last one).
        const std::optional<std::uint64_t> index = element.is_index
                                                       ? std::optional<std::uint64_t>(element.index)
                                                       : array_index_token(element.name);
        if (index) next = child_at(current, *index);
      }
      if (!next) return std::nullopt;
      current = *next;
    }
    return current;
  }

 private:
  static constexpr std::uint32_t kSmallContainer = 32;

  // A pointer token as an array index: an optional "+" and decimal digits that fit 64 bits.
  static std::optional<std::uint64_t> array_index_token(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : token) {
      if (c < '0' || c > '9') return std::nullopt;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    return value;
  }

  std::string key_of(std::uint32_t child) const {
    const KeyRef key = nodes_[child].key;
    return decode_string_token(text_.substr(key.key_start(), key.key_end() - key.key_start()));
  }

  std::optional<std::uint32_t> child_named(std::uint32_t object, std::string_view name) {
    const Node& node = nodes_[object];
    if (node.child_count <= kSmallContainer) {
      for (std::uint32_t c = object + 1; c < node.subtree_end; c = nodes_[c].subtree_end) {
        if (key_of(c) == name) return c;
      }
      return std::nullopt;
    }
    auto [it, fresh] = members_.try_emplace(object);
    if (fresh) {
      it->second.reserve(node.child_count);
      for (std::uint32_t c = object + 1; c < node.subtree_end; c = nodes_[c].subtree_end) {
        it->second.try_emplace(key_of(c), c);  // the first member of a name wins
      }
    }
    const auto found = it->second.find(std::string(name));
    if (found == it->second.end()) return std::nullopt;
    return found->second;
  }

  std::optional<std::uint32_t> child_at(std::uint32_t array, std::uint64_t index) {
    const Node& node = nodes_[array];
    if (index >= node.child_count) return std::nullopt;
    if (node.child_count <= kSmallContainer) {
      std::uint32_t c = array + 1;
      for (std::uint64_t k = 0; k < index; ++k) c = nodes_[c].subtree_end;
      return c;
    }
    auto [it, fresh] = elements_.try_emplace(array);
    if (fresh) it->second = children_of(nodes_, array);
    return it->second[index];
  }

  std::span<const Node> nodes_;
  std::string_view text_;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> elements_;
  std::unordered_map<std::uint32_t, std::unordered_map<std::string, std::uint32_t>> members_;
};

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
  support::Result<jsonpath::NodeList> matches = jsonpath::evaluate_nodes(*query, value);
  if (!matches.ok()) return support::error(matches.error());

  QueryResult result;
  result.total = matches->size();
  NodeResolver resolver(index.nodes, text);
  for (std::size_t i = 0; i < matches->size() && result.rows.size() < limit; ++i) {
    const std::optional<std::uint32_t> id = resolver.resolve(matches->path(i));
    if (id) result.rows.push_back(tree_row(index, text, *id));
  }
  result.truncated = result.total > result.rows.size();
  return result;
}

}  // namespace dravik
