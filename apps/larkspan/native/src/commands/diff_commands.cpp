// "run_diff": the structural comparison of two open documents, and its mode argument.
#include "commands/diff_commands.h"

#include <array>
#include <optional>
#include <string>

#include "commands/reply.h"
#include "documents/access.h"
#include "documents/document_store.h"
#include "dravik/index.h"
#include "dravik/query.h"

namespace larkspan::commands {
namespace {

// The order matters: index 0 decodes to by_index (false) and index 1 to by_key (true), and the
// same list goes into unknown_variant's text, written as "`by_index` or `by_key`".
constexpr std::array<std::string_view, 2> kVariants = {"by_index", "by_key"};

// The variant named by the tag value `tag`.
support::Result<bool> is_by_key(const json::Value& tag) {
  // A tag that is not a string, such as 3, fails with "invalid type: integer `3`, expected variant
  // identifier".
  if (!tag.is_string()) return support::error(arg_detail::invalid_type(tag, "variant identifier"));
  if (tag.as_string() == kVariants[0]) return false;
  if (tag.as_string() == kVariants[1]) return true;
  // For example, the tag "by_name" fails with "unknown variant `by_name`, expected `by_index` or
  // `by_key`".
  return support::error(arg_detail::unknown_variant(tag.as_string(), kVariants));
}

// The key must be a JSON string. Null is not accepted either: it fails as "invalid type: null,
// expected a string".
support::Result<dravik::ArrayMode> by_key_from(const json::Value& key) {
  if (!key.is_string()) return support::error(arg_detail::invalid_type(key, "a string"));
  return dravik::ArrayMode::by_key(std::string(key.as_string()));
}

// Lines of the nodes that diff entries point at. One locator per document keeps the child lists
// of the containers it walks, so thousands of entries under a large array stay linear overall.
class LineFinder {
 public:
  // Without an index no locator is built, so every line_of call on this document answers none.
  explicit LineFinder(const Document& doc) : doc_(doc) {
    if (doc.index) locator_.emplace(doc.index->nodes, doc.text.bytes());
  }

  // Answers none when the document has no index, when the entry has no pointer on this side, or
  // when the pointer finds no node.
  std::optional<std::uint32_t> line_of(const std::optional<std::string>& pointer) {
    if (!locator_ || !pointer) return std::nullopt;
    const auto node = locator_->by_pointer(*pointer);
    if (!node) return std::nullopt;
    return dravik::line_of_node(*doc_.index, *node);
  }

 private:
  const Document& doc_;
  std::optional<dravik::NodeLocator> locator_;
};

void write_optional_text(JsonObject& obj, std::string_view name,
                         const std::optional<std::string>& text) {
  if (text) {
    obj.string(name, *text);
  } else {
    obj.null(name);
  }
}

// The pointers are written with their keys cut, as a row shows a key: the lines were found with
// the whole ones, and thousands of entries below one long key must not each repeat it.
void write_optional_pointer(JsonObject& obj, std::string_view name,
                            const std::optional<std::string>& pointer) {
  if (pointer) {
    obj.string(name, dravik::shown_pointer(*pointer));
  } else {
    obj.null(name);
  }
}

void write_entry(std::string& out, const dravik::DiffEntry& entry) {
  JsonObject obj(out);
  obj.string("kind", dravik::diff_kind_name(entry.kind));
  obj.string("path", dravik::shown_pointer(entry.path));  // "$" stays as it is
  write_optional_pointer(obj, "left_pointer", entry.left_pointer);
  write_optional_pointer(obj, "right_pointer", entry.right_pointer);
  write_optional_text(obj, "left", entry.left);
  write_optional_text(obj, "right", entry.right);
  write_optional_u32(obj, "left_line", entry.left_line);
  write_optional_u32(obj, "right_line", entry.right_line);
  obj.close();
}

}  // namespace

// The detail returned here is only the detail; run_diff wraps it into the full argument error for
// the key "mode".
support::Result<dravik::ArrayMode> decode_array_mode(const json::Value& value) {
  if (value.is_object()) {
    const auto tag = value.find("mode");
    if (!tag) return support::error(arg_detail::missing_field("mode"));
    auto by_key = is_by_key(*tag);
    if (!by_key.ok()) return support::error(std::move(by_key).error());
    // A by_index object takes no further members, so any "key" member it carries is never read.
    if (!by_key.value()) return dravik::ArrayMode::by_index();
    const auto key = value.find("key");
    if (!key) return support::error(arg_detail::missing_field("key"));
    return by_key_from(*key);
  }
  // In the array form, element 0 is the tag and the elements after it are the variant's fields,
  // matched by position.
  if (value.is_array()) {
    if (value.size() == 0) return support::error(arg_detail::missing_field("mode"));
    auto by_key = is_by_key(value.at(0));
    if (!by_key.ok()) return support::error(std::move(by_key).error());
    const std::size_t rest = value.size() - 1;
    if (!by_key.value()) {
      // For example, ["by_index", "x"] has rest 1 and fails with "invalid length 1, expected 0
      // elements in sequence".
      if (rest > 0)
        return support::error(arg_detail::invalid_length(rest, "0 elements in sequence"));
      return dravik::ArrayMode::by_index();
    }
    if (rest == 0) {
      return support::error(
          arg_detail::invalid_length(0, "struct variant ArrayMode::ByKey with 1 element"));
    }
    // The key's type is checked before the length, so ["by_key", 5, "x"] reports the invalid type
    // of 5 and not the extra element.
    auto mode = by_key_from(value.at(1));
    if (!mode.ok()) return mode;
    // For example, ["by_key", "a", "b"] has rest 2 and fails with "invalid length 2, expected 1
    // element in sequence".
    if (rest > 1) return support::error(arg_detail::invalid_length(rest, "1 element in sequence"));
    return mode;
  }
  // Any other JSON type ends here, including null, strings, numbers and booleans.
  return support::error(arg_detail::invalid_type(value, "internally tagged enum ArrayMode"));
}

Reply run_diff(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(left_id, args.u32("leftId"));
  LARKSPAN_TRY(right_id, args.u32("rightId"));
  // value() accepts null, so a null mode reaches decode_array_mode and fails there with an invalid
  // type detail.
  LARKSPAN_TRY(raw_mode, args.value("mode"));
  auto mode = decode_array_mode(raw_mode);
  if (!mode.ok()) return support::error(args.error("mode", mode.error()));
  const std::uint64_t size_limit = state.effective_query_limit();

  // The lambda runs at once and holds the documents lock until it returns. Both values and indexes
  // therefore stay alive through the diff and the line lookups, and the lock is released before
  // the reply is written.
  auto diff = [&]() -> support::Result<dravik::DiffResult> {
    auto documents = state.documents.lock();
    if (documents.poisoned()) return support::error(std::string(kStateLockPoisoned));
    const auto left = documents->find(left_id);
    if (left == documents->end()) return support::error("unknown left document");
    // The left value is ensured before the right id is looked up, so an unknown right id is
    // reported only after the left document may already have been parsed.
    auto left_value = ensure_value(left->second, size_limit);
    if (!left_value.ok()) return support::error(std::move(left_value).error());
    const auto right = documents->find(right_id);
    if (right == documents->end()) return support::error("unknown right document");
    auto right_value = ensure_value(right->second, size_limit);
    if (!right_value.ok()) return support::error(std::move(right_value).error());

    dravik::DiffResult result =
        dravik::diff_documents(left_value.value()->root(), right_value.value()->root(), *mode);
    // Each LineFinder is reused for every entry on its side, which keeps its locator's cached
    // child lists shared across all the lookups.
    LineFinder left_lines(left->second);
    LineFinder right_lines(right->second);
    for (dravik::DiffEntry& entry : result.entries) {
      entry.left_line = left_lines.line_of(entry.left_pointer);
      entry.right_line = right_lines.line_of(entry.right_pointer);
    }
    return result;
  }();
  if (!diff.ok()) return support::error(std::move(diff).error());

  // The reply has the shape {"entries": [...], "summary": {"added", "removed", "changed"},
  // "truncated": bool}, with the entries in the diff's order.
  std::string out = reply_buffer();
  JsonObject obj(out);
  JsonArray entries(obj.member("entries"));
  for (const dravik::DiffEntry& entry : diff->entries) write_entry(entries.element(), entry);
  entries.close();
  JsonObject summary(obj.member("summary"));
  summary.u64("added", diff->summary.added);
  summary.u64("removed", diff->summary.removed);
  summary.u64("changed", diff->summary.changed);
  summary.close();
  obj.boolean("truncated", diff->truncated);
  obj.close();
  return out;
}

}  // namespace larkspan::commands
