// Helpers shared by the jsonpath tests.
#pragma once

#include <string>
#include <vector>

#include "json/value.h"

namespace jsonpath_test {

// Structural equality; numbers by text, object members in any order.
inline bool deep_equal(const json::Value& a, const json::Value& b) {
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
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!deep_equal(a.at(i), b.at(i))) return false;
      return true;
    case json::Kind::object:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        auto other = b.find(a.key_at(i));
        if (!other || !deep_equal(a.value_at(i), *other)) return false;
      }
      return true;
  }
  return false;
}

}  // namespace jsonpath_test
