// The node list a query answers: its values and their normalized paths.
#include <algorithm>

#include "node_list_data.h"

namespace jsonpath {

NodeList::NodeList() = default;
NodeList::NodeList(NodeList&&) noexcept = default;
NodeList& NodeList::operator=(NodeList&&) noexcept = default;
NodeList::~NodeList() = default;
NodeList::NodeList(std::unique_ptr<detail::NodeListData> data) : data_(std::move(data)) {}

// A default-constructed or moved-from NodeList has no data_ and reports 0.
std::size_t NodeList::size() const {
  return data_ ? data_->result.size() : 0;
}

// Adds the nodes that were only counted to the kept ones.
std::uint64_t NodeList::count() const {
  return data_ ? data_->result.size() + data_->counted : 0;
}

// Requires data_ and i < size().
json::Value NodeList::value(std::size_t i) const {
  return data_->entries[data_->result[i]].value;
}

namespace {

// Calls visit(name, index, is_index) for each step of result `i`, from the root down.
template <class Visit>
void each_step(const detail::NodeListData& d, std::size_t i, Visit&& visit) {
  const auto& entries = d.entries;
  // The walk collects ids deepest first: the first 128 go into ids and any shallower ones into
  // more. Reversing more and then popping ids yields the steps from the root down. With 130 steps,
  // more holds the 2 nearest the root. The root entry, whose parent is kNoParent, yields no step.
  std::uint32_t ids[128];  // documents are far shallower; deeper paths take the slow way
  std::vector<std::uint32_t> more;
  std::size_t n = 0;
  for (std::uint32_t id = d.result[i]; entries[id].parent != detail::kNoParent;
       id = entries[id].parent) {
    if (n < std::size(ids)) {
      ids[n++] = id;
    } else {
      more.push_back(id);
    }
  }
  std::reverse(more.begin(), more.end());
  auto step = [&](std::uint32_t id) {
    const auto& e = entries[id];
    // A flagged step names a string in the query's names table; any other step is an array index,
    // or the member position passed to key_at when the parent is an object.
    if (e.step & detail::kNameFlag) {
      visit(std::string_view(d.query->names[e.step & ~detail::kNameFlag]), 0, false);
    } else {
      const json::Value& parent = entries[e.parent].value;
      if (parent.is_array()) {
        visit(std::string_view(), e.step, true);
      } else {
        visit(parent.key_at(e.step), 0, false);
      }
    }
  };
  for (std::uint32_t id : more) step(id);
  while (n > 0) step(ids[--n]);
}

}  // namespace

NormalizedPath NodeList::path(std::size_t i) const {
  NormalizedPath path;
  each_step(*data_, i, [&](std::string_view name, std::size_t index, bool is_index) {
    path.push_back(is_index ? PathElement::element(index) : PathElement::member(name));
  });
  return path;
}

std::string NodeList::path_text(std::size_t i) const {
  std::string out = "$";
  each_step(*data_, i, [&](std::string_view name, std::size_t index, bool is_index) {
    detail::append_path_step(out, name, index, is_index);
  });
  return out;
}

}  // namespace jsonpath
