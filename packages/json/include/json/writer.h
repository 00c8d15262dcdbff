// Writing JSON text: whole values (compact or pretty) and the escaping that every reply and
// store shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"

namespace json {

// Appends `s` as a JSON string literal: quotation mark and reverse solidus escaped with a
// backslash, U+0008/9/A/C/D as \b \t \n \f \r, other controls as \u00xx (lower-case hex),
// everything else (including '/' and non-ASCII) as itself.
void write_string(std::string& out, std::string_view s);

// Compact: no spaces, no line breaks.
void write_compact(std::string& out, const Value& v);
// Pretty: two spaces per level, ": " after member names, no final line break.
// Empty arrays and objects are written "[]" and "{}".
void write_pretty(std::string& out, const Value& v);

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

}  // namespace json
