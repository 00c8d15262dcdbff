// Decoding a command's arguments by key, with the error texts the page sees.
//
// Every command body gets an Args over the call's JSON payload and asks for its arguments one by
// one, in its table order; the first failure is returned at once, before any lock is taken:
//
//   Reply get_thing(AppState& state, const AppHandle&, Args& args) {
//     LARKSPAN_TRY(id, args.u32("id"));          // std::uint32_t id, or returns the error
//     LARKSPAN_TRY(options, args.value("options"));  // json::Value, decoded further below
//     ...
//   }
//
// Error texts (the whole text is the Result's error, ready to answer):
//   "invalid args `{key}` for command `{command}`: {detail}"
// with the detail
//   "command {command} missing required key {key}"      the member is absent
//   "invalid type: {unexpected}, expected {expected}"   wrong JSON type (null included)
//   "invalid value: {unexpected}, expected {expected}"  an integer out of the type's range
// `unexpected` describes the value: "null", "boolean `true`", "integer `-1`",
// "floating point `1.5`", "string \"x\"" (escaped as a debug string), "sequence", "map".
// `expected` names the type: "u32", "usize", "u64", "a string", "a boolean", "a sequence".
// Integers are those JSON numbers without fraction or exponent that fit 64 bits (unsigned, or
// signed when negative); every other number is a floating point, written in the shortest form
// that reads back (1.0, 1e300, 1.8446744073709552e19).
//
// Commands that decode a JSON value further (a struct of options, a variant) build their detail
// with the helpers in `arg_detail` and wrap it with Args::error(key, detail).
//
// A payload that the JSON reader refuses (raw bytes, or JSON nested deeper than 127 levels)
// fails the first argument asked for with "command {command} expected JSON arguments but
// received raw bytes ({reader's error})"; a payload that is JSON but not an object has no
// members, so its first argument is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "state/document_text.h"
#include "support/result.h"

namespace larkspan {

namespace arg_detail {
// The description of a JSON value inside "invalid type" and "invalid value" details.
std::string unexpected(const json::Value& value);
std::string invalid_type(const json::Value& value, std::string_view expected);
std::string invalid_value(const json::Value& value, std::string_view expected);
std::string missing_field(std::string_view field);    // "missing field `{}`"
std::string duplicate_field(std::string_view field);  // "duplicate field `{}`"
std::string unknown_field(std::string_view field, std::span<const std::string_view> expected);
// "invalid length {}, expected {}"
std::string invalid_length(std::size_t length, std::string_view expected);
// "unknown variant `{}`, expected {}" with the list written as `a`, "`a` or `b`" or
// "one of `a`, `b`, `c`" ("there are no variants" when empty).
std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
// The list form used by unknown_variant and unknown_field.
std::string one_of(std::span<const std::string_view> names);
// A string as a debug string: quoted, with \" \\ \n \r \t \0 and other controls as \u{hex}.
std::string debug_string(std::string_view text);
// The shortest decimal that reads back as `value`, laid out as the argument errors write floats.
std::string float_text(double value);
}  // namespace arg_detail

class Args {
 public:
  // `payload` must outlive the Args (strings and values are views into it).
  Args(std::string_view command, std::string_view payload);

  std::string_view command() const { return command_; }

  support::Result<std::uint32_t> u32(std::string_view key) const;
  // The platform's size type: 64 bits here.
  support::Result<std::uint64_t> usize(std::string_view key) const;
  support::Result<std::uint64_t> u64(std::string_view key) const;
  // Whether the member is there and not null (optional arguments are absent or null when not
  // given).
  bool given(std::string_view key) const;
  // An optional unsigned size: none when the member is absent or null.
  support::Result<std::optional<std::uint64_t>> optional_usize(std::string_view key) const;
  // Decoded UTF-8; a view into the payload's document.
  support::Result<std::string_view> text(std::string_view key) const;
  // text(key) as a document's text: decoded bytes stay where the reader put them, shared with
  // these Args, so a pasted text of many megabytes is not copied again; bytes that are the
  // payload's own (a string without escapes) are copied, since the payload is the caller's.
  support::Result<DocumentText> document_text(std::string_view key) const;
  support::Result<bool> boolean(std::string_view key) const;
  support::Result<std::vector<std::string>> texts(std::string_view key) const;
  // Any JSON value, null included.
  support::Result<json::Value> value(std::string_view key) const;
  // The source text of member `key` as sent (its last occurrence, the one value() answers), for
  // decoders that must see repeated names inside it; none when absent or not JSON.
  std::optional<std::string_view> source(std::string_view key) const;

  // "invalid args `{key}` for command `{command}`: {detail}"
  std::string error(std::string_view key, std::string_view detail) const;

 private:
  // The member `key`, or the finished error text for a missing one.
  support::Result<json::Value> member(std::string_view key) const;
  support::Result<std::uint64_t> unsigned_in(std::string_view key, std::uint64_t max,
                                             std::string_view expected) const;

  std::string_view command_;
  std::string_view payload_;
  std::shared_ptr<const json::Document> document_;  // absent: the payload is not JSON
  std::string read_error_;                          // the reader's error when it is not
};

}  // namespace larkspan

// Declares `var` from a Result-returning expression, or returns its error from the enclosing
// function (whose return type accepts support::error).
#define LARKSPAN_TRY(var, expr)                                                  \
  auto var##_result_ = (expr);                                                   \
  if (!var##_result_) return ::support::error(std::move(var##_result_).error()); \
  auto var = std::move(var##_result_).value()
