// From a query's match paths back to node ids in the document's table.
#include "dravik/query.h"

namespace dravik {
namespace {

// Containers up to this many children are searched in place; larger ones get a cached list.
constexpr std::uint32_t kSmallContainer = 32;

// A reference token as an array index: an optional "+" and decimal digits that fit 64 bits.
std::optional<std::uint64_t> array_index_token(std::string_view token) {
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

// RFC 6901 unescaping: "~1" is "/", "~0" is "~" (so "~01" reads "~1"); any other "~" stays.
// One pass gives what replacing every "~1" and then every "~0" gives, since neither step can
// create or break a pair for the other.
void unescape_token(std::string_view token, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
      out += token[i + 1] == '1' ? '/' : '~';
      ++i;
    } else {
      out += token[i];
    }
  }
}

}  // namespace

std::optional<std::uint32_t> NodeLocator::by_pointer(std::string_view pointer) {
  if (nodes_.empty()) return std::nullopt;
  std::uint32_t current = 0;
  std::size_t slash = pointer.find('/');  // the piece before the first "/" is skipped
  std::string token;
  while (slash != std::string_view::npos) {
    const std::size_t begin = slash + 1;
    slash = pointer.find('/', begin);
    unescape_token(pointer.substr(begin, slash == std::string_view::npos ? std::string_view::npos
                                                                         : slash - begin),
                   token);
    const std::optional<std::uint32_t> next = step(current, token);
    if (!next) return std::nullopt;
    current = *next;
  }
  return current;
}

std::optional<std::uint32_t> NodeLocator::by_path(const jsonpath::NormalizedPath& path) {
  if (nodes_.empty()) return std::nullopt;
  std::uint32_t current = 0;
  for (const jsonpath::PathElement& element : path) {
    std::optional<std::uint32_t> next;
    if (!element.is_index) {
      next = step(current, element.name);
    } else if (nodes_[current].kind() == NodeKind::array) {
      next = child_at(current, element.index);
    } else {
      next = step(current, std::to_string(element.index));
    }
    if (!next) return std::nullopt;
    current = *next;
  }
  return current;
}

std::optional<std::uint32_t> NodeLocator::step(std::uint32_t current, std::string_view token) {
  switch (nodes_[current].kind()) {
    case NodeKind::object:
      return child_named(current, token);
    case NodeKind::array:
      if (const std::optional<std::uint64_t> index = array_index_token(token)) {
        return child_at(current, *index);
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::string NodeLocator::key_of(std::uint32_t child) const {
  const KeyRef key = nodes_[child].key;
  return decode_string_token(text_.substr(key.key_start(), key.key_end() - key.key_start()));
}

std::optional<std::uint32_t> NodeLocator::child_named(std::uint32_t object, std::string_view name) {
  const Node& node = nodes_[object];
  if (node.child_count() <= kSmallContainer) {
    for (std::uint32_t c = object + 1; c < node.subtree_end; c = nodes_[c].subtree_end) {
      if (key_of(c) == name) return c;
    }
    return std::nullopt;
  }
  auto [it, fresh] = members_.try_emplace(object);
  if (fresh) {
    it->second.reserve(node.child_count());
    for (std::uint32_t c = object + 1; c < node.subtree_end; c = nodes_[c].subtree_end) {
      it->second.try_emplace(key_of(c), c);  // the first member of a name wins
    }
  }
  const auto found = it->second.find(std::string(name));
  if (found == it->second.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint32_t> NodeLocator::child_at(std::uint32_t array, std::uint64_t index) {
  const Node& node = nodes_[array];
  if (index >= node.child_count()) return std::nullopt;
  if (node.child_count() <= kSmallContainer) {
    std::uint32_t c = array + 1;
    for (std::uint64_t k = 0; k < index; ++k) c = nodes_[c].subtree_end;
    return c;
  }
  // The list grows only as far as the elements asked for: the first matches of a query over a
  // long array need the first elements only.
  std::vector<std::uint32_t>& list = elements_[array];
  if (list.empty()) list.push_back(array + 1);
  while (list.size() <= index) list.push_back(nodes_[list.back()].subtree_end);
  return list[index];
}

}  // namespace dravik
