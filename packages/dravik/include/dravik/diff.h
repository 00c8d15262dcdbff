// Structural diff of two in-memory JSON values: what was added, removed or changed, with the
// JSON pointers (RFC 6901) of both places and short display texts of both values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/value.h"

namespace dravik {

// How array elements are paired: by position, or by the value of a named member of object
// elements.
struct ArrayMode {
  struct ByIndex {};
  struct ByKey {
    std::string key;
  };
  std::variant<ByIndex, ByKey> pairing;

  static ArrayMode by_index() { return {ByIndex{}}; }
  static ArrayMode by_key(std::string key) { return {ByKey{std::move(key)}}; }
  // The member name when pairing by key, else null.
  const std::string* key() const {
    const auto* by_key = std::get_if<ByKey>(&pairing);
    return by_key ? &by_key->key : nullptr;
  }
};

enum class DiffKind : std::uint8_t { added, removed, changed };

// "added", "removed" or "changed".
std::string_view diff_kind_name(DiffKind kind);

struct DiffEntry {
  DiffKind kind = DiffKind::changed;
  std::string path;  // the place's pointer (right one for "added"), "$" for the roots
  std::optional<std::string> left_pointer;   // absent for "added"
  std::optional<std::string> right_pointer;  // absent for "removed"
  std::optional<std::string> left;           // value_summary of the left value
  std::optional<std::string> right;          // value_summary of the right value
  std::optional<std::uint32_t> left_line;    // filled by the caller, which knows the lines
  std::optional<std::uint32_t> right_line;
};

struct DiffSummary {
  std::uint64_t added = 0;
  std::uint64_t removed = 0;
  std::uint64_t changed = 0;
};

struct DiffResult {
  std::vector<DiffEntry> entries;  // in walk order, at most kDiffEntryLimit
  DiffSummary summary;
  bool truncated = false;  // the walk stopped at the limit with comparisons left undone
};

inline constexpr std::size_t kDiffEntryLimit = 20000;
// Longest value summary, in characters, before it is cut and ended with "…".
inline constexpr std::size_t kDiffSummaryChars = 140;

// Compares the two roots; objects member by member by name, arrays as `mode` says. By key, the
// k-th element of one key text on the left pairs with the k-th of that text on the right, and
// the elements without a key text pair among themselves in order likewise; what is left over
// on a side is removed or added. So a value compared with itself gives no entries. Values are
// at most 127 containers deep (the reader's limit), which bounds the recursion.
DiffResult diff_documents(const json::Value& left, const json::Value& right, const ArrayMode& mode);

// Display text of a value: "[ N items ]", "{ N keys }" or the compact JSON text of a scalar,
// cut after 140 characters.
std::string value_summary(const json::Value& value);

// Key text of an array element when pairing by the member `name`: a string member's decoded
// text, another member's compact JSON text; none when the element is no object or lacks it.
std::optional<std::string> element_key(const json::Value& element, std::string_view name);

}  // namespace dravik
