#include <algorithm>

#include "node_list_data.h"

namespace jsonpath {

NodeList::NodeList() = default;
NodeList::NodeList(NodeList&&) noexcept = default;
NodeList& NodeList::operator=(NodeList&&) noexcept = default;
NodeList::~NodeList() = default;
NodeList::NodeList(std::unique_ptr<detail::NodeListData> data) : data_(std::move(data)) {}

std::size_t NodeList::size() const {
  return data_ ? data_->result.size() : 0;
}

json::Value NodeList::value(std::size_t i) const {
  return data_->entries[data_->result[i]].value;
}

NormalizedPath NodeList::path(std::size_t i) const {
  NormalizedPath path;
  const auto& entries = data_->entries;
  for (std::uint32_t id = data_->result[i]; entries[id].parent != detail::kNoParent;
       id = entries[id].parent) {
    const auto& e = entries[id];
    if (e.step & detail::kNameFlag) {
      path.push_back(PathElement::member(data_->query->names[e.step & ~detail::kNameFlag]));
    } else {
      const json::Value& parent = entries[e.parent].value;
      path.push_back(parent.is_array() ? PathElement::element(e.step)
                                       : PathElement::member(parent.key_at(e.step)));
    }
  }
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace jsonpath
