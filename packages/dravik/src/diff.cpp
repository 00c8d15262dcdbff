#include "dravik/diff.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "dravik/index.h"
#include "json/writer.h"

namespace dravik {
namespace {

void append_index_step(std::string& pointer, std::size_t index) {
  pointer += '/';
  pointer += std::to_string(index);
}

std::string path_of(const std::string& pointer) {
  return pointer.empty() ? "$" : pointer;
}

bool scalars_equal(const json::Value& a, const json::Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::Kind::null:
      return true;
    case json::Kind::boolean:
      return a.as_bool() == b.as_bool();
    case json::Kind::number:
      return a.number_text() == b.number_text();
    case json::Kind::string:
      return a.as_string() == b.as_string();
    case json::Kind::array:
    case json::Kind::object:
      break;
  }
  return false;  // containers never reach the scalar comparison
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

// Member lookup by name; large objects get a hash index so that comparing two of them stays
// linear in their sizes.
class MemberLookup {
 public:
  explicit MemberLookup(const json::Value& object) : object_(object) {
    if (object.size() <= kSmallObject) return;
    by_name_.reserve(object.size());
    for (std::size_t i = 0; i < object.size(); ++i) by_name_.emplace(object.key_at(i), i);
  }

  std::optional<json::Value> find(std::string_view name) const {
    if (object_.size() <= kSmallObject) return object_.find(name);
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) return std::nullopt;
    return object_.value_at(it->second);
  }

 private:
  static constexpr std::size_t kSmallObject = 16;
  json::Value object_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

// One walk over both values. The two pointers are shared buffers: each step appends its
// part and takes it off again when it returns, so only entries copy pointer texts.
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
    } else if (!scalars_equal(left, right)) {
      DiffEntry entry;
      entry.kind = DiffKind::changed;
      entry.path = path_of(lp_);
      entry.left_pointer = lp_;
      entry.right_pointer = rp_;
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

  void removed(const json::Value& value) {
    DiffEntry entry;
    entry.kind = DiffKind::removed;
    entry.path = path_of(lp_);
    entry.left_pointer = lp_;
    entry.left = value_summary(value);
    result_.entries.push_back(std::move(entry));
  }

  void added(const json::Value& value) {
    DiffEntry entry;
    entry.kind = DiffKind::added;
    entry.path = path_of(rp_);
    entry.right_pointer = rp_;
    entry.right = value_summary(value);
    result_.entries.push_back(std::move(entry));
  }

  void objects(const json::Value& left, const json::Value& right) {
    const MemberLookup right_members(right);
    const std::size_t lp_size = lp_.size();
    const std::size_t rp_size = rp_.size();
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (limit_reached()) return;
      const std::string_view name = left.key_at(i);
      append_pointer_token(lp_, name);
      append_pointer_token(rp_, name);
      if (const std::optional<json::Value> match = right_members.find(name)) {
        values(left.value_at(i), *match);
      } else {
        removed(left.value_at(i));
      }
      lp_.resize(lp_size);
      rp_.resize(rp_size);
    }
    const MemberLookup left_members(left);
    for (std::size_t i = 0; i < right.size(); ++i) {
      if (limit_reached()) return;
      const std::string_view name = right.key_at(i);
      if (left_members.find(name)) continue;
      append_pointer_token(rp_, name);
      added(right.value_at(i));
      rp_.resize(rp_size);
    }
  }

  void arrays_by_index(const json::Value& left, const json::Value& right) {
    const std::size_t lp_size = lp_.size();
    const std::size_t rp_size = rp_.size();
    const std::size_t count = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < count; ++i) {
      if (limit_reached()) return;
      append_index_step(lp_, i);
      append_index_step(rp_, i);
      if (i < left.size() && i < right.size()) {
        values(left.at(i), right.at(i));
      } else if (i < left.size()) {
        removed(left.at(i));
      } else {
        added(right.at(i));
      }
      lp_.resize(lp_size);
      rp_.resize(rp_size);
    }
  }

  void arrays_by_key(const json::Value& left, const json::Value& right, const std::string& key) {
    std::unordered_map<std::string, std::size_t> right_by_key;
    right_by_key.reserve(right.size());
    for (std::size_t j = 0; j < right.size(); ++j) {
      if (std::optional<std::string> text = element_key(right.at(j), key)) {
        right_by_key.insert_or_assign(std::move(*text), j);  // the last duplicate wins
      }
    }
    std::vector<bool> paired(right.size(), false);
    const std::size_t lp_size = lp_.size();
    const std::size_t rp_size = rp_.size();
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (limit_reached()) return;
      append_index_step(lp_, i);
      const json::Value element = left.at(i);
      const std::optional<std::string> text = element_key(element, key);
      const auto match = text ? right_by_key.find(*text) : right_by_key.end();
      if (match != right_by_key.end()) {
        const std::size_t j = match->second;
        paired[j] = true;
        append_index_step(rp_, j);
        values(element, right.at(j));
        rp_.resize(rp_size);
      } else {
        removed(element);
      }
      lp_.resize(lp_size);
    }
    for (std::size_t j = 0; j < right.size(); ++j) {
      if (limit_reached()) return;
      if (paired[j]) continue;
      append_index_step(rp_, j);
      added(right.at(j));
      rp_.resize(rp_size);
    }
  }

  const ArrayMode& mode_;
  DiffResult& result_;
  std::string lp_;
  std::string rp_;
};

}  // namespace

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
