// Deterministic benchmark documents: the same kind, size and seed always give the same bytes.
// Every document is one valid JSON value of at least `approx_bytes` bytes (slightly more: the
// last record is finished and the document closed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corpus {

enum class Kind {
  events,    // an array of API event records: short strings, numbers, booleans, nested arrays
  numbers,   // one large array of numbers in every form
  strings,   // long strings full of escapes and non-ASCII text
  pretty,    // event-like records, pretty-printed with two-space indentation
  indented,  // the same records with four-space indentation: whitespace is half of the text
};

// "events", "numbers", "strings", "pretty" or "indented".
std::string_view name(Kind kind);

std::string generate(Kind kind, std::size_t approx_bytes, std::uint64_t seed = 42);

}  // namespace corpus
