// The engine's scanner against the JSON reader on one text, for the suite test and the fuzzer.
// They must judge every text alike but for two things: the scanner does not check what stands
// inside strings (escapes are a backslash and any one byte, UTF-8 is not validated), and the
// reader has a nesting limit (lifted here). Where both take a text, they must see the same
// values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravik/index.h"
#include "dravik/parse.h"
#include "json/value.h"

namespace dravik {

// `text` with every string token, member names included, written as "": what the scanner does
// not look into taken out.
inline std::string with_empty_strings(const DocumentIndex& index, std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  const auto empty = [&](std::uint32_t start, std::uint32_t end) {
    out.append(text.substr(copied, start - copied)).append("\"\"");
    copied = end;
  };
  for (const Node& node : index.nodes) {
    if (node.key.is_key()) empty(node.key.key_start(), node.key.key_end());
    if (node.kind() == NodeKind::string) empty(node.start, node.end);
  }
  return out.append(text.substr(copied));
}

// Empty when the node table and the value hold the same values; else the first difference.
// Objects with a repeated name are compared by kind only: the reader keeps one member per name.
inline std::string value_difference(const DocumentIndex& index, std::string_view text,
                                    const json::Value& root) {
  std::vector<std::pair<std::uint32_t, json::Value>> pending{{0, root}};
  while (!pending.empty()) {
    const auto [id, value] = pending.back();
    pending.pop_back();
    const Node& node = index.nodes[id];
    const std::string_view token = text.substr(node.start, node.end - node.start);
    const std::string at =
        "node " + std::to_string(id) + " (" + std::string(token.substr(0, 40)) + "): ";
    bool same = false;
    switch (node.kind()) {
      case NodeKind::string:
        same = value.is_string() && decode_string_token(token) == value.as_string();
        break;
      case NodeKind::number:
        // The reader holds -0 as 0; every other integer and number as written.
        same = value.is_number() &&
               (value.number_text() == token || (token == "-0" && value.number_text() == "0"));
        break;
      case NodeKind::boolean:
        same = value.is_bool() && value.as_bool() == (token == "true");
        break;
      case NodeKind::null:
        same = value.is_null();
        break;
      case NodeKind::array:
      case NodeKind::object: {
        const bool object = node.kind() == NodeKind::object;
        same = object ? value.is_object() : value.is_array();
        if (!same || (object && value.size() != node.child_count())) break;
        if (value.size() != node.child_count()) return at + "another number of elements";
        std::size_t i = 0;
        for (std::uint32_t c = id + 1; c < node.subtree_end; c = index.nodes[c].subtree_end, ++i) {
          const KeyRef key = index.nodes[c].key;
          if (object && decode_string_token(text.substr(
                            key.key_start(), key.key_end() - key.key_start())) != value.key_at(i)) {
            return at + "another name for member " + std::to_string(i);
          }
          pending.emplace_back(c, object ? value.value_at(i) : value.at(i));
        }
        break;
      }
    }
    if (!same) return at + "the reader holds another value";
  }
  return {};
}

// Empty when the scanner and the reader agree on `text`; else what differs.
inline std::string reader_disagreement(std::string_view text) {
  json::ReadOptions unlimited;
  unlimited.max_depth = SIZE_MAX;
  const ScanResult scan = scan_document(text);
  auto read = json::read(text, unlimited);
  if (!scan.ok()) {
    if (read.ok()) return "the reader takes a text the scanner refuses: " + scan.error().message;
    return {};
  }
  if (read.ok()) return value_difference(*scan, text, read->root());
  const std::string outside_strings = with_empty_strings(*scan, text);
  auto again = json::read(outside_strings, unlimited);
  if (!again.ok()) {
    return "the reader refuses more than strings (" + read.error() + "): " + again.error();
  }
  return {};
}

}  // namespace dravik
