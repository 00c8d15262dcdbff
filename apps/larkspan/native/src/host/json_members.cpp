// Member-by-member readers for the JSON files the stores keep.
#include "host/json_members.h"

#include <cstddef>

#include "json/value.h"

namespace larkspan::host {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skip_space(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_space(text[at])) ++at;
}

// Moves `at` past the string token that starts there (at the opening quote).
void skip_string(std::string_view text, std::size_t& at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      ++at;
      return;
    }
  }
}

// Moves `at` past the value that starts there; the text is known to be valid JSON.
void skip_value(std::string_view text, std::size_t& at) {
  if (at >= text.size()) return;
  if (text[at] == '"') return skip_string(text, at);
  if (text[at] == '{' || text[at] == '[') {
    int depth = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '"') {
        skip_string(text, at);
        continue;
      }
      ++at;
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return;
    }
    return;
  }
  while (at < text.size() && !is_space(text[at]) && text[at] != ',' && text[at] != '}' &&
         text[at] != ']') {
    ++at;
  }
}

std::string decode_key(std::string_view token) {
  if (token.find('\\') == std::string_view::npos) {
    return std::string(token.substr(1, token.size() - 2));
  }
  auto doc = json::read(token);
  return doc.ok() ? std::string(doc->root().as_string()) : std::string();
}

// Checks that `text` is one JSON value of the bracket `open` and returns the offset after it.
std::optional<std::size_t> container_start(std::string_view text, char open) {
  auto doc = json::read(text);
  if (!doc.ok()) return std::nullopt;
  std::size_t at = 0;
  skip_space(text, at);
  if (at >= text.size() || text[at] != open) return std::nullopt;
  return at + 1;
}

// Walks the items of the container that opens `text` with `open`: `item(at)` is called at each
// item's first byte and moves `at` past the item; stray commas between items are skipped. False
// when `text` does not start such a container.
template <typename Item>
bool walk_items(std::string_view text, char open, char close, Item&& item) {
  const auto start = container_start(text, open);
  if (!start) return false;
  std::size_t at = *start;
  for (;;) {
    skip_space(text, at);
    if (at >= text.size() || text[at] == close) break;
    if (text[at] == ',') {
      ++at;
      continue;
    }
    item(at);
  }
  return true;
}

}  // namespace

std::optional<std::vector<RawMember>> raw_members(std::string_view object_text) {
  std::vector<RawMember> members;
  const bool object = walk_items(object_text, '{', '}', [&](std::size_t& at) {
    const std::size_t key_start = at;
    skip_string(object_text, at);
    std::string key = decode_key(object_text.substr(key_start, at - key_start));
    skip_space(object_text, at);
    ++at;  // the colon
    skip_space(object_text, at);
    const std::size_t value_start = at;
    skip_value(object_text, at);
    members.push_back({std::move(key), object_text.substr(value_start, at - value_start)});
  });
  if (!object) return std::nullopt;
  return members;
}

std::optional<std::vector<std::string_view>> raw_elements(std::string_view array_text) {
  std::vector<std::string_view> elements;
  const bool array = walk_items(array_text, '[', ']', [&](std::size_t& at) {
    const std::size_t value_start = at;
    skip_value(array_text, at);
    elements.push_back(array_text.substr(value_start, at - value_start));
  });
  if (!array) return std::nullopt;
  return elements;
}

}  // namespace larkspan::host
