// What an evaluation leaves behind: a table of path entries and the result's entry ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "block_table.h"
#include "jsonpath/jsonpath.h"

namespace jsonpath::detail {

constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;
// A step whose name comes from a name selector: the low bits index QueryData::names. Other
// steps hold the array index or the member position in the parent object.
constexpr std::uint32_t kNameFlag = 0x80000000u;

struct NodeListData {
  struct Entry {
    json::Value value;
    std::uint32_t parent;
    std::uint32_t step;
  };
  std::shared_ptr<const QueryData> query;
  BlockTable<Entry> entries;          // blocks that never move, for large results
  std::vector<std::uint32_t> result;  // the kept nodes
  std::uint64_t counted = 0;          // and the others

  static NodeList make(std::unique_ptr<NodeListData> d) { return NodeList(std::move(d)); }
};

// Appends one normalized path step: "['name']" (escaped) or "[index]".
void append_path_step(std::string& out, std::string_view name, std::size_t index, bool is_index);

}  // namespace jsonpath::detail
