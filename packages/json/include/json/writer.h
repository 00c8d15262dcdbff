// Writing JSON text: whole values (compact or pretty), the escaping that every reply and store
// shares, and a small streaming writer for replies built member by member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace json {

// Appends `s` as a JSON string literal: quotation mark and reverse solidus escaped with a
// backslash, U+0008/9/A/C/D as \b \t \n \f \r, other controls as \u00xx (lower-case hex),
// everything else (including '/' and non-ASCII) as itself.
void write_string(std::string& out, std::string_view s);

// Decimal integers.
void write_u64(std::string& out, std::uint64_t n);
void write_i64(std::string& out, std::int64_t n);

// Compact: no spaces, no line breaks.
void write_compact(std::string& out, const Value& v);
// Pretty: two spaces per level, ": " after member names, no final line break.
// Empty arrays and objects are written "[]" and "{}".
void write_pretty(std::string& out, const Value& v);

// The text of write_compact (or, with `pretty`, write_pretty) handed out in pieces of about
// `piece` bytes, each to `emit` as it fills, so that a large text is never held whole. Stops at
// the first piece that `emit` refuses (answers false) and answers false then.
bool write_pieces(const Value& v, bool pretty, std::size_t piece,
                  const std::function<bool(std::string_view)>& emit);

inline std::string to_compact(const Value& v) {
  std::string s;
  write_compact(s, v);
  return s;
}
inline std::string to_pretty(const Value& v) {
  std::string s;
  write_pretty(s, v);
  return s;
}

// Streams compact JSON into `out` and places the commas itself:
//   CompactWriter w(out);
//   w.begin_object().key("id").u64(3).key("tags").begin_array().string("a").end_array()
//    .end_object();                                   // {"id":3,"tags":["a"]}
// It does not check the nesting: callers pair begin/end and give every member a value.
class CompactWriter {
 public:
  explicit CompactWriter(std::string& out) : out_(out) {}

  CompactWriter& begin_object() { return open('{'); }
  CompactWriter& end_object() { return close('}'); }
  CompactWriter& begin_array() { return open('['); }
  CompactWriter& end_array() { return close(']'); }
  // A member name; the next call writes its value.
  CompactWriter& key(std::string_view name);

  CompactWriter& null();
  CompactWriter& boolean(bool b);
  CompactWriter& u64(std::uint64_t n);
  CompactWriter& i64(std::int64_t n);
  CompactWriter& string(std::string_view s);
  CompactWriter& value(const Value& v);       // a whole value, compact
  CompactWriter& raw(std::string_view json);  // JSON text written as it is

  std::string& out() { return out_; }

 private:
  void separate() {
    if (need_comma_) out_.push_back(',');
    need_comma_ = true;
  }
  CompactWriter& open(char c) {
    separate();
    out_.push_back(c);
    need_comma_ = false;
    return *this;
  }
  CompactWriter& close(char c) {
    out_.push_back(c);
    need_comma_ = true;
    return *this;
  }

  std::string& out_;
  bool need_comma_ = false;
};

}  // namespace json
