// Helpers shared by the jsonpath tests.
#pragma once

#include <string>
#include <vector>

#include "json/equal.h"
#include "json/value.h"

namespace jsonpath_test {

// Structural equality; numbers by text, object members in any order.
inline bool deep_equal(const json::Value& a, const json::Value& b) {
  return json::equal_as_written(a, b);
}

}  // namespace jsonpath_test
