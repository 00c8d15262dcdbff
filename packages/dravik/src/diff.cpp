// The structural diff of two JSON values: paths, kinds and summaries of the differences.
#include "dravik/diff.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dravik/index.h"
#include "dravik/query.h"
#include "json/equal.h"
#include "json/writer.h"

namespace dravik {
namespace {

std::string path_of(const std::string& pointer) {
  return pointer.empty() ? "$" : pointer;
}

// Compact JSON text of a scalar, or the count form of a container; not cut.
std::string summary_text(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::array:
      return "[ " + std::to_string(value.size()) + " items ]";
    case json::Kind::object:
      return "{ " + std::to_string(value.size()) + " keys }";
    default:
      return json::to_compact(value);
  }
}

// Member lookup by name. Objects compared with each other mostly list their members in the same
// order, so the member at the same position is tried first; large objects get a hash index so
// that comparing two of them stays linear in their sizes.
class MemberLookup {
 public:
  explicit MemberLookup(const json::Value& object) : object_(object), size_(object.size()) {}

  std::optional<json::Value> find(std::size_t position, std::string_view name) {
    if (position < size_ && object_.key_at(position) == name) return object_.value_at(position);
    if (size_ <= kSmallObject) return object_.find(name);
    if (by_name_.empty()) {
      by_name_.reserve(size_);
      for (std::size_t i = 0; i < size_; ++i) by_name_.emplace(object_.key_at(i), i);
    }
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) return std::nullopt;
    return object_.value_at(it->second);
  }

 private:
  static constexpr std::size_t kSmallObject = 16;
  json::Value object_;
  std::size_t size_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

// One walk over both values. The places of the two sides are kept as paths and turned
// into pointer texts only for the entries, so equal parts cost no text at all.
class Differ {
 public:
  Differ(const ArrayMode& mode, DiffResult& result) : mode_(mode), result_(result) {}

  void values(const json::Value& left, const json::Value& right) {
    if (limit_reached()) return;
    if (left.is_object() && right.is_object()) {
      objects(left, right);
    } else if (left.is_array() && right.is_array()) {
      if (const std::string* key = mode_.key()) {
        arrays_by_key(left, right, *key);
      } else {
        arrays_by_index(left, right);
      }
    } else if (!json::equal_as_written(left, right)) {  // scalars, or kinds that differ
      DiffEntry entry;
      entry.kind = DiffKind::changed;
      entry.left_pointer = pointer_of_path(left_);
      entry.right_pointer = pointer_of_path(right_);
      entry.path = path_of(*entry.left_pointer);
      entry.left = value_summary(left);
      entry.right = value_summary(right);
      result_.entries.push_back(std::move(entry));
    }
  }

 private:
  // True (and marks the result truncated) once the entry limit is reached.
  bool limit_reached() {
    if (result_.entries.size() < kDiffEntryLimit) return false;
    result_.truncated = true;
    return true;
  }

  // The entry of a value that exists on one side only: "removed" at the left place or
  // "added" at the right one.
  void one_sided(DiffKind kind, const json::Value& value) {
    const bool left_side = kind == DiffKind::removed;
    DiffEntry entry;
    entry.kind = kind;
    std::string pointer = pointer_of_path(left_side ? left_ : right_);
    entry.path = path_of(pointer);
    (left_side ? entry.left_pointer : entry.right_pointer) = std::move(pointer);
    (left_side ? entry.left : entry.right) = value_summary(value);
    result_.entries.push_back(std::move(entry));
  }
  void removed(const json::Value& value) { one_sided(DiffKind::removed, value); }
  void added(const json::Value& value) { one_sided(DiffKind::added, value); }

  void objects(const json::Value& left, const json::Value& right) {
    MemberLookup right_members(right);
    const std::size_t left_size = left.size();
    for (std::size_t i = 0; i < left_size; ++i) {
      if (limit_reached()) return;
      const std::string_view name = left.key_at(i);
      left_.push_back(jsonpath::PathElement::member(name));
      right_.push_back(jsonpath::PathElement::member(name));
      if (const std::optional<json::Value> match = right_members.find(i, name)) {
        values(left.value_at(i), *match);
      } else {
        removed(left.value_at(i));
      }
      left_.pop_back();
      right_.pop_back();
    }
    MemberLookup left_members(left);
    const std::size_t right_size = right.size();
    for (std::size_t i = 0; i < right_size; ++i) {
      if (limit_reached()) return;
      const std::string_view name = right.key_at(i);
      if (left_members.find(i, name)) continue;
      right_.push_back(jsonpath::PathElement::member(name));
      added(right.value_at(i));
      right_.pop_back();
    }
  }

  void arrays_by_index(const json::Value& left, const json::Value& right) {
    const std::size_t left_size = left.size();
    const std::size_t right_size = right.size();
    for (std::size_t i = 0; i < std::max(left_size, right_size); ++i) {
      if (limit_reached()) return;
      left_.push_back(jsonpath::PathElement::element(i));
      right_.push_back(jsonpath::PathElement::element(i));
      if (i < left_size && i < right_size) {
        values(left.at(i), right.at(i));
      } else if (i < left_size) {
        removed(left.at(i));
      } else {
        added(right.at(i));
      }
      left_.pop_back();
      right_.pop_back();
    }
  }

  // Pairs by key text: the k-th left element with a given key text goes with the k-th right
  // element with that text, and the k-th left element without one with the k-th right element
  // without one, so identical arrays pair every element with itself (and arrays where no
  // element has the key compare by position). Each right element heads a chain to the next
  // right element of its text; pairing takes the head of the chain.
  void arrays_by_key(const json::Value& left, const json::Value& right, const std::string& key) {
    constexpr std::size_t kEnd = SIZE_MAX;
    struct Chain {
      std::size_t head = kEnd;
      std::size_t tail = kEnd;
    };
    const std::size_t right_size = right.size();
    std::vector<std::size_t> next_of_text(right_size, kEnd);
    const auto append = [&next_of_text](Chain& chain, std::size_t j) {
      (chain.head == kEnd ? chain.head : next_of_text[chain.tail]) = j;
      chain.tail = j;
    };
    std::unordered_map<std::string, Chain> right_by_key;
    right_by_key.reserve(right_size);
    Chain keyless;
    for (std::size_t j = 0; j < right_size; ++j) {
      std::optional<std::string> text = element_key(right.at(j), key);
      append(text ? right_by_key[std::move(*text)] : keyless, j);
    }
    std::vector<bool> paired(right_size, false);
    const std::size_t left_size = left.size();
    for (std::size_t i = 0; i < left_size; ++i) {
      if (limit_reached()) return;
      left_.push_back(jsonpath::PathElement::element(i));
      const json::Value element = left.at(i);
      const std::optional<std::string> text = element_key(element, key);
      Chain* chain = &keyless;
      if (text) {
        const auto found = right_by_key.find(*text);
        chain = found == right_by_key.end() ? nullptr : &found->second;
      }
      if (chain && chain->head != kEnd) {
        const std::size_t j = chain->head;
        chain->head = next_of_text[j];
        paired[j] = true;
        right_.push_back(jsonpath::PathElement::element(j));
        values(element, right.at(j));
        right_.pop_back();
      } else {
        removed(element);
      }
      left_.pop_back();
    }
    for (std::size_t j = 0; j < right_size; ++j) {
      if (limit_reached()) return;
      if (paired[j]) continue;
      right_.push_back(jsonpath::PathElement::element(j));
      added(right.at(j));
      right_.pop_back();
    }
  }

  const ArrayMode& mode_;
  DiffResult& result_;
  jsonpath::NormalizedPath left_;
  jsonpath::NormalizedPath right_;
};

}  // namespace

std::string_view diff_kind_name(DiffKind kind) {
  switch (kind) {
    case DiffKind::added:
      return "added";
    case DiffKind::removed:
      return "removed";
    case DiffKind::changed:
      return "changed";
  }
  return "changed";
}

std::string value_summary(const json::Value& value) {
  return cut_to_chars(summary_text(value), kDiffSummaryChars);
}

std::optional<std::string> element_key(const json::Value& element, std::string_view name) {
  if (!element.is_object()) return std::nullopt;
  const std::optional<json::Value> member = element.find(name);
  if (!member) return std::nullopt;
  if (member->is_string()) return std::string(member->as_string());
  return json::to_compact(*member);
}

DiffResult diff_documents(const json::Value& left, const json::Value& right,
                          const ArrayMode& mode) {
  DiffResult result;
  Differ(mode, result).values(left, right);
  for (const DiffEntry& entry : result.entries) {
    switch (entry.kind) {
      case DiffKind::added:
        ++result.summary.added;
        break;
      case DiffKind::removed:
        ++result.summary.removed;
        break;
      case DiffKind::changed:
        ++result.summary.changed;
        break;
    }
  }
  return result;
}

}  // namespace dravik
