// Exact comparison of JSON number texts by value: 1, 1.0, 10e-1 and 0.1e1 are equal, -0 equals 0,
// 64-bit integers keep every digit and huge exponents (1e400, 1e-999999999) compare without ever
// being expanded.
#pragma once

#include <string_view>

namespace jsonpath::detail {

// Returns <0, 0 or >0. Both texts must follow the JSON number grammar (an 'E' is accepted like
// 'e'); anything else compares as zero.
int compare_numbers(std::string_view a, std::string_view b);

}  // namespace jsonpath::detail
