// Decoding of one command's arguments object, member by member, with the exact error texts.
#include "commands/args.h"

#include "host/json_members.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <utility>

namespace larkspan {
namespace arg_detail {
namespace {

// How a number's text reads: a non-negative integer that fits 64 bits, a negative one that fits,
// or anything else read as a double.
enum class NumberClass { unsigned_int, signed_int, floating };

// Only the member that matches kind is filled in; the others stay zero.
struct Number {
  NumberClass kind = NumberClass::floating;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// An optional leading minus followed by at least one digit and nothing else; "1.0", "1e3" and "-"
// all fail.
bool is_integer_text(std::string_view text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Integer text is parsed exactly first. Text that overflows, or any fraction or exponent, becomes
// a double. Example: "18446744073709551616" is one past the u64 range, so from_chars fails and it
// classifies as floating 1.8446744073709552e19.
Number classify(std::string_view text) {
  Number n;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (is_integer_text(text)) {
    if (!text.starts_with('-')) {
      auto [ptr, ec] = std::from_chars(first, last, n.u);
      if (ec == std::errc() && ptr == last) {
        n.kind = NumberClass::unsigned_int;
        return n;
      }
    } else {
      auto [ptr, ec] = std::from_chars(first, last, n.i);
      if (ec == std::errc() && ptr == last) {
        n.kind = NumberClass::signed_int;
        return n;
      }
    }
  }
  // from_chars reports out-of-range values without giving one; strtod gives infinities.
  const std::string copy(text);
  // strtod needs a terminated string, hence the copy; text too large for a double yields an
  // infinity.
  n.f = std::strtod(copy.c_str(), nullptr);
  n.kind = NumberClass::floating;
  return n;
}

}  // namespace

// Builds on the shortest digits from to_chars. Examples traced: 100 gives digits "1" and kk 3, so
// "100.0"; 1.5 gives "1.5"; 0.001 gives kk -2, so "0.001"; 1e-6 gives kk -5, so "1e-6"; 1e20 gives
// kk 21, so "1e20".
std::string float_text(double value) {
  if (!std::isfinite(value)) return value > 0 ? "inf" : (value < 0 ? "-inf" : "NaN");
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // [-]d[.ddd]e(+|-)xx
  std::string out;
  if (sci.starts_with('-')) {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (exp_text.starts_with('+')) exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  const int length = static_cast<int>(digits.size());
  // kk is where the decimal point falls relative to the first digit; k is how many zeros follow
  // the last digit.
  const int kk = exponent + 1;  // value = 0.digits × 10^kk
  const int k = kk - length;    // value = digits × 10^k
  // Whole numbers with at most 16 integer digits: the digits, the padding zeros, then ".0".
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string debug_string(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    unsigned code = 0;
    if (c < 0x20 || c == 0x7F) {
      code = c;
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // The pair C2 80..9F encodes U+0080..U+009F, so its second byte is the code point; ++i
      // consumes that byte.
      code = static_cast<unsigned char>(text[++i]);  // C1 control, U+0080 to U+009F
    } else {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", code);
    out += buf;
  }
  out += '"';
  return out;
}

// Names a value for the error texts: its kind and, for scalars, the value itself, e.g. "integer
// `-5`" or "string \"a\"".
std::string unexpected(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::null:
      return "null";
    case json::Kind::boolean:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Kind::number: {
      const Number n = classify(value.number_text());
      switch (n.kind) {
        case NumberClass::unsigned_int:
          return "integer `" + std::to_string(n.u) + "`";
        case NumberClass::signed_int:
          return "integer `" + std::to_string(n.i) + "`";
        case NumberClass::floating:
          // An infinite double, such as one read from "1e400", is shown by its original text
          // rather than as "inf".
          return "floating point `" +
                 (std::isfinite(n.f) ? float_text(n.f) : std::string(value.number_text())) + "`";
      }
      break;
    }
    case json::Kind::string:
      return "string " + debug_string(value.as_string());
    case json::Kind::array:
      return "sequence";
    case json::Kind::object:
      return "map";
  }
  return "value";
}

std::string invalid_type(const json::Value& value, std::string_view expected) {
  return "invalid type: " + unexpected(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const json::Value& value, std::string_view expected) {
  return "invalid value: " + unexpected(value) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view field) {
  return "missing field `" + std::string(field) + "`";
}

std::string duplicate_field(std::string_view field) {
  return "duplicate field `" + std::string(field) + "`";
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// Backquoted names: one alone, two joined by "or", three or more after "one of" with commas; for
// example a, b, c gives "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names) {
  if (names.empty()) return "there are no variants";
  auto quoted = [](std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('`');
    out.append(name);
    out.push_back('`');
    return out;
  };
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
  return "unknown variant `" + std::string(variant) + "`, expected " + one_of(expected);
}

std::string unknown_field(std::string_view field, std::span<const std::string_view> expected) {
  // An empty list reads "there are no fields" here, whereas one_of would say "there are no
  // variants".
  std::string list = expected.empty() ? std::string("there are no fields") : one_of(expected);
  return "unknown field `" + std::string(field) + "`, expected " + list;
}

}  // namespace arg_detail

// Parses the payload once. On failure document_ stays null and the parse error text is kept for
// member to report.
Args::Args(std::string_view command, std::string_view payload)
    : command_(command), payload_(payload) {
  auto read = json::read(payload);
  if (read) {
    document_ = std::make_shared<const json::Document>(std::move(read).value());
  } else {
    read_error_ = std::move(read).error();
  }
}

// The unparsed text of the member named `key`, taken from the payload rather than the parsed
// document; when the key occurs more than once, the last occurrence wins. Nullopt when the payload
// did not parse or raw_members fails.
std::optional<std::string_view> Args::source(std::string_view key) const {
  if (!document_) return std::nullopt;
  const auto members = host::raw_members(payload_);
  if (!members) return std::nullopt;
  std::optional<std::string_view> last;
  for (const host::RawMember& member : *members) {
    if (member.key == key) last = member.value;
  }
  return last;
}

// Example: key "id", command "close_document" and detail "x" give "invalid args `id` for command
// `close_document`: x".
std::string Args::error(std::string_view key, std::string_view detail) const {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command_;
  out += "`: ";
  out += detail;
  return out;
}

// Every typed accessor starts here, so an unparsed payload reports its parse error under whichever
// key is asked for.
support::Result<json::Value> Args::member(std::string_view key) const {
  if (!document_) {
    return support::error(error(key, "command " + std::string(command_) +
                                         " expected JSON arguments but received raw bytes (" +
                                         read_error_ + ")"));
  }
  const json::Value root = document_->root();
  // A root that is not an object, such as an array, counts as having no keys and gives the
  // missing-key error.
  if (root.is_object()) {
    if (auto found = root.find(key)) return *found;
  }
  return support::error(
      error(key, "command " + std::string(command_) + " missing required key " + std::string(key)));
}

// Checks run in order. Not a number, not integer text, or beyond the 64-bit range gives "invalid
// type"; negative or above max gives "invalid value". For u32, 4294967296 yields "invalid value:
// integer `4294967296`, expected u32", and 1.0 yields "invalid type: floating point `1.0`,
// expected u32".
support::Result<std::uint64_t> Args::unsigned_in(std::string_view key, std::uint64_t max,
                                                 std::string_view expected) const {
  auto found = member(key);
  if (!found) return support::error(std::move(found).error());
  const json::Value v = *found;
  if (!v.is_number()) return support::error(error(key, arg_detail::invalid_type(v, expected)));
  const std::string_view text = v.number_text();
  if (!arg_detail::is_integer_text(text)) {
    return support::error(error(key, arg_detail::invalid_type(v, expected)));
  }
  const auto n = arg_detail::classify(text);
  // Reached for integer text beyond the u64 range.
  if (n.kind == arg_detail::NumberClass::floating) {
    return support::error(error(key, arg_detail::invalid_type(v, expected)));
  }
  if (n.kind == arg_detail::NumberClass::signed_int || n.u > max) {
    return support::error(error(key, arg_detail::invalid_value(v, expected)));
  }
  return n.u;
}

support::Result<std::uint32_t> Args::u32(std::string_view key) const {
  auto n = unsigned_in(key, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!n) return support::error(std::move(n).error());
  // The cast cannot truncate, because unsigned_in already rejected values above the u32 maximum.
  return static_cast<std::uint32_t>(*n);
}

support::Result<std::uint64_t> Args::usize(std::string_view key) const {
  // Ties usize's 64-bit bound to the width of size_t on the build target.
  static_assert(sizeof(std::size_t) == 8, "unsigned size arguments are 64 bits on the target");
  return unsigned_in(key, std::numeric_limits<std::uint64_t>::max(), "usize");
}

bool Args::given(std::string_view key) const {
  // A payload that is not JSON answers true, so that decoding the member reports the payload.
  if (!document_) return true;
  const json::Value root = document_->root();
  // A non-object root counts as not given, so optional accessors return empty instead of an error.
  if (!root.is_object()) return false;
  const auto found = root.find(key);
  return found && !found->is_null();
}

support::Result<std::optional<std::uint64_t>> Args::optional_usize(std::string_view key) const {
  // Both an absent key and an explicit null give an empty optional; any other value must pass
  // usize's checks.
  if (!given(key)) return std::optional<std::uint64_t>();
  auto value = usize(key);
  if (!value) return support::error(std::move(value).error());
  return std::optional<std::uint64_t>(*value);
}

support::Result<std::uint64_t> Args::u64(std::string_view key) const {
  return unsigned_in(key, std::numeric_limits<std::uint64_t>::max(), "u64");
}

support::Result<std::string_view> Args::text(std::string_view key) const {
  auto found = member(key);
  if (!found) return support::error(std::move(found).error());
  if (!found->is_string()) {
    return support::error(error(key, arg_detail::invalid_type(*found, "a string")));
  }
  return found->as_string();
}

support::Result<DocumentText> Args::document_text(std::string_view key) const {
  auto found = text(key);
  if (!found) return support::error(std::move(found).error());
  const std::string_view bytes = *found;
  // When the string's bytes lie inside the payload they are copied into an owned text. Bytes
  // stored elsewhere are shared together with the document that holds them.
  const auto* begin = payload_.data();
  // std::less and std::less_equal give a total order over pointers, so comparing a pointer into
  // another buffer with the payload's bounds is well defined.
  const bool in_payload = !bytes.empty() && std::less_equal<>()(begin, bytes.data()) &&
                          std::less<>()(bytes.data(), begin + payload_.size());
  // An empty string is owned without its data pointer ever being compared.
  if (bytes.empty() || in_payload) return DocumentText::owned(std::string(bytes));
  return DocumentText::shared(document_, bytes);
}

support::Result<bool> Args::boolean(std::string_view key) const {
  auto found = member(key);
  if (!found) return support::error(std::move(found).error());
  if (!found->is_bool()) {
    return support::error(error(key, arg_detail::invalid_type(*found, "a boolean")));
  }
  return found->as_bool();
}

support::Result<std::vector<std::string>> Args::texts(std::string_view key) const {
  auto found = member(key);
  if (!found) return support::error(std::move(found).error());
  const json::Value list = *found;
  if (!list.is_array()) {
    return support::error(error(key, arg_detail::invalid_type(list, "a sequence")));
  }
  std::vector<std::string> out;
  out.reserve(list.size());
  // The first non-string item fails the whole list, and the error names the key, not the item's
  // position.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json::Value item = list.at(i);
    if (!item.is_string()) {
      return support::error(error(key, arg_detail::invalid_type(item, "a string")));
    }
    out.emplace_back(item.as_string());
  }
  return out;
}

// Only the key's presence is checked; a value of any JSON kind is returned.
support::Result<json::Value> Args::value(std::string_view key) const {
  return member(key);
}

}  // namespace larkspan
