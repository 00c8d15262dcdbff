// Structural equality of two values, with the rule for numbers chosen by the caller (the same
// text, or the same mathematical value).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "json/value.h"

namespace json {

// True when `a` and `b` have the same kind and equal contents: scalars by value, arrays element
// by element, objects with the same number of members where every member of `a` has an equal
// value under its name in `b` (member order does not count). Two numbers are equal when
// `numbers_equal(text_a, text_b)` says so.
template <typename NumbersEqual>
bool equal(const Value& a, const Value& b, const NumbersEqual& numbers_equal) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::null:
      return true;
    case Kind::boolean:
      return a.as_bool() == b.as_bool();
    case Kind::number:
      return numbers_equal(a.number_text(), b.number_text());
    case Kind::string:
      return a.as_string() == b.as_string();
    case Kind::array:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!equal(a.at(i), b.at(i), numbers_equal)) return false;
      }
      return true;
    case Kind::object:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        const std::optional<Value> other = b.find(a.key_at(i));
        if (!other || !equal(a.value_at(i), *other, numbers_equal)) return false;
      }
      return true;
  }
  return false;
}

// Equality with numbers compared as written ("1.0" and "1" differ).
inline bool equal_as_written(const Value& a, const Value& b) {
  return equal(a, b, [](std::string_view x, std::string_view y) { return x == y; });
}

}  // namespace json
