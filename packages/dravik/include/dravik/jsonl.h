// JSON Lines: one JSON value per line, blank lines allowed. The record index remembers each
// non-blank line's byte range and whether the scanner accepts it; field counts and table cells
// read records as in-memory JSON values on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/parse.h"

namespace dravik {

// One non-blank line.
struct JsonlRecord {
  // The scanner's first error, positions relative to the line (line 1, column byte_offset + 1);
  // absent when the line scanned.
  std::optional<ParseError> error;
  std::uint32_t ordinal = 0;  // position among the records, from 0
  std::uint32_t start = 0;    // offset of the line's first byte
  std::uint32_t end = 0;  // offset after its last byte, line break (LF, CR LF or final CR) excluded

  friend bool operator==(const JsonlRecord&, const JsonlRecord&) = default;
};

// A member name of the records' objects and the number of sampled records holding it.
struct JsonlField {
  std::string name;  // decoded
  std::uint64_t count = 0;

  friend bool operator==(const JsonlField&, const JsonlField&) = default;
};

// One record as a table row: whether it reads as a JSON value, and one display text per column
// (absent where the record is no object or has no such member).
struct JsonlCells {
  bool valid = false;
  std::vector<std::optional<std::string>> cells;
};

// Records sampled by jsonl_field_counts.
inline constexpr std::size_t kJsonlFieldSample = 2000;
// Longest cell, in characters, before it is cut and ended with "…".
inline constexpr std::size_t kJsonlCellChars = 120;

// Splits `text` at line feeds; every line that holds a byte other than tab, form feed, carriage
// return and space becomes a record, checked with the document scanner. `text` is below 4 GiB.
std::vector<JsonlRecord> index_json_lines(std::string_view text);

// Member names of the object records among the first kJsonlFieldSample records, in order of
// first appearance, each with the number of those records that hold it. Records that have a
// scan error, fail the JSON reader or are not objects are skipped.
std::vector<JsonlField> jsonl_field_counts(std::string_view text,
                                           std::span<const JsonlRecord> records);

// The cells of `record` for `columns` (member names, matched exactly).
JsonlCells jsonl_record_cells(std::string_view text, const JsonlRecord& record,
                              std::span<const std::string> columns);

}  // namespace dravik
