// "run_search": option decoding and the hit reply of the text search.
#include "commands/search_commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>

#include "commands/reply.h"
#include "documents/access.h"
#include "host/json_members.h"

namespace larkspan::commands {
namespace {

using Detail = support::Result<void>;

// The order matters. A field's position here is the case number in decode_field and its position
// in the array form, and position 6 (kSubtreeRoot) is the one field that may be left out of the
// object form.
constexpr std::array<std::string_view, 8> kFields = {
    "query", "in_keys", "in_values", "case_sensitive", "exact", "regex", "subtree_root", "limit"};
constexpr std::size_t kSubtreeRoot = 6;

// An unsigned integer of at most `max`; other numbers and types fail with the reader's detail.
support::Result<std::uint64_t> unsigned_of(const json::Value& v, std::uint64_t max,
                                           std::string_view expected) {
  // Anything but a number is a type error.
  if (!v.is_number()) return support::error(arg_detail::invalid_type(v, expected));
  const std::string_view text = v.number_text();
  const char* end = text.data() + text.size();
  std::uint64_t n = 0;
  // Non-negative text must parse whole as a u64. Values such as "1.5", "1e3" or one beyond 2^64-1
  // fail the parse and end as a type error, while a whole number above `max` is a value error.
  if (!text.starts_with('-')) {
    const auto parsed = std::from_chars(text.data(), end, n);
    if (parsed.ec == std::errc() && parsed.ptr == end) {
      if (n > max) return support::error(arg_detail::invalid_value(v, expected));
      return n;
    }
  } else {
    // A negative whole number such as "-3" is a value error, while "-1.5" fails this parse and
    // falls through to a type error.
    std::int64_t negative = 0;
    const auto parsed = std::from_chars(text.data(), end, negative);
    if (parsed.ec == std::errc() && parsed.ptr == end) {
      return support::error(arg_detail::invalid_value(v, expected));
    }
  }
  return support::error(arg_detail::invalid_type(v, expected));
}

// Decodes field `i` of SearchOptions from `v` into `out`.
Detail decode_field(std::size_t i, const json::Value& v, dravik::SearchOptions& out) {
  // Shared check for the five boolean fields: the target is set only when the value is a boolean.
  auto flag = [&](bool& target) -> Detail {
    if (!v.is_bool()) return support::error(arg_detail::invalid_type(v, "a boolean"));
    target = v.as_bool();
    return {};
  };
  switch (i) {
    case 0:
      if (!v.is_string()) return support::error(arg_detail::invalid_type(v, "a string"));
      out.query = std::string(v.as_string());
      return {};
    case 1:
      return flag(out.in_keys);
    case 2:
      return flag(out.in_values);
    case 3:
      return flag(out.case_sensitive);
    case 4:
      return flag(out.exact);
    case 5:
      return flag(out.regex);
    // null clears the subtree root, and any other value must be a whole number within the u32
    // range.
    case kSubtreeRoot: {
      if (v.is_null()) {
        out.subtree_root.reset();
        return {};
      }
      auto id = unsigned_of(v, std::numeric_limits<std::uint32_t>::max(), "u32");
      if (!id.ok()) return support::error(std::move(id).error());
      out.subtree_root = static_cast<std::uint32_t>(id.value());
      return {};
    }
    // Position 7, "limit": any whole number up to the u64 maximum.
    default: {
      auto limit = unsigned_of(v, std::numeric_limits<std::uint64_t>::max(), "usize");
      if (!limit.ok()) return support::error(std::move(limit).error());
      out.limit = limit.value();
      return {};
    }
  }
}

void write_hit(std::string& out, const dravik::SearchHit& hit) {
  JsonObject obj(out);
  obj.u64("node_id", hit.node_id);
  write_path_field(obj, hit.path);
  write_pointer_field(obj, hit.pointer);
  write_value_type(obj, hit.value_type);
  obj.string("preview", hit.preview);
  obj.u64("line", hit.line);
  obj.string("match_kind", dravik::match_kind_name(hit.match_kind));
  obj.close();
}

}  // namespace

// Takes an object, whose unknown members are ignored and whose repeated known members are refused.
// It also takes a positional array in kFields order. Either form leaves `subtree_root` unset
// unless given.
support::Result<dravik::SearchOptions> decode_search_options(
    const json::Value& value, std::optional<std::string_view> source) {
  dravik::SearchOptions options;
  if (value.is_object()) {
    std::array<bool, kFields.size()> seen{};
    // Decodes the member `name` unless it is none of the eight; `read` gives its value.
    auto take = [&](std::string_view name, auto&& read) -> Detail {
      const auto known = std::find(kFields.begin(), kFields.end(), name);
      if (known == kFields.end()) return {};
      const std::size_t i = static_cast<std::size_t>(known - kFields.begin());
      if (seen[i]) return support::error(arg_detail::duplicate_field(kFields[i]));
      seen[i] = true;
      return decode_field(i, read(), options);
    };
    // When the source text yields its members, they are walked as sent and each value is parsed on
    // its own. Otherwise the parsed object's members are used.
    const auto sent = source ? host::raw_members(*source) : std::nullopt;
    if (sent) {
      for (const host::RawMember& member : *sent) {
        std::optional<json::Document> parsed;  // keeps the member's value alive while decoded
        Detail decoded = take(member.key, [&] {
          auto read = json::read(member.value);
          if (read.ok()) parsed.emplace(std::move(read).value());
          return parsed ? parsed->root() : json::Value();
        });
        if (!decoded.ok()) return support::error(std::move(decoded).error());
      }
    } else {
      for (std::size_t m = 0; m < value.size(); ++m) {
        Detail decoded = take(value.key_at(m), [&] { return value.value_at(m); });
        if (!decoded.ok()) return support::error(std::move(decoded).error());
      }
    }
    // Runs after every member has been read, so a duplicate or bad value is reported before a
    // missing field. An object without "exact" fails as missing "exact", but one without
    // "subtree_root" does not fail.
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (!seen[i] && i != kSubtreeRoot) {
        return support::error(arg_detail::missing_field(kFields[i]));
      }
    }
    return options;
  }
  // In the array form every position is required, "subtree_root" included. Five elements decode
  // positions 0 to 4 and then fail on the length. Nine elements decode all eight and then fail as
  // too long.
  if (value.is_array()) {
    const std::size_t n = value.size();
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (i == n) {
        return support::error(
            arg_detail::invalid_length(n, "struct SearchOptions with 8 elements"));
      }
      Detail decoded = decode_field(i, value.at(i), options);
      if (!decoded.ok()) return support::error(std::move(decoded).error());
    }
    if (n > kFields.size()) {
      return support::error(arg_detail::invalid_length(n, "fewer elements in array"));
    }
    return options;
  }
  // Neither an object nor an array: a type error naming the struct.
  return support::error(arg_detail::invalid_type(value, "struct SearchOptions"));
}

Reply run_search(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(raw_options, args.value("options"));
  // The source text lets a name repeated inside `options` be refused as sent.
  auto options = decode_search_options(raw_options, args.source("options"));
  // A decoding failure is reported against the "options" argument through args.error.
  if (!options.ok()) return support::error(args.error("options", options.error()));

  // The search runs over the document's index inside with_tree, which is given kNoTreeSearch, and
  // timed adds its duration for "duration_ms".
  auto found =
      with_tree(state, id, kNoTreeSearch, [&](Document& doc, const dravik::DocumentIndex& index) {
        return timed([&] { return dravik::search_nodes(index, doc.text.bytes(), *options); });
      });
  if (!found.ok()) return support::error(std::move(found).error());

  std::string out = reply_buffer();
  JsonObject obj(out);
  JsonArray hits(obj.member("results"));
  for (const dravik::SearchHit& hit : found->result.hits) write_hit(hits.element(), hit);
  hits.close();
  // "truncated" is copied from the search result beside the hits.
  obj.boolean("truncated", found->result.truncated);
  obj.u64("duration_ms", found->ms);
  obj.close();
  return out;
}

}  // namespace larkspan::commands
