// JSON Lines: the record index, record values, cells and sampled fields.
#include "dravik/jsonl.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "dravik/index.h"
#include "json/value.h"

namespace dravik {
namespace {

// Bytes that make a line blank. Line feed is not among them, because lines are already split at
// line feeds before this is asked.
bool is_blank_byte(char c) {
  return c == '\t' || c == '\f' || c == '\r' || c == ' ';
}

// An empty line counts as blank, so it yields no record.
bool is_blank(std::string_view line) {
  for (const char c : line) {
    if (!is_blank_byte(c)) return false;
  }
  return true;
}

// start and end are byte offsets into the whole text, with end exclusive; a carriage return before
// the line feed is already left out.
std::string_view record_text(std::string_view text, const JsonlRecord& record) {
  return text.substr(record.start, record.end - record.start);
}

// The record as an in-memory value, when the scanner accepted it and the reader does too.
std::optional<json::Document> read_record(std::string_view text, const JsonlRecord& record) {
  // A record the scanner rejected is not read a second time.
  if (record.error) return std::nullopt;
  support::Result<json::Document> doc = json::read(record_text(text, record));
  if (!doc.ok()) return std::nullopt;
  return std::move(doc).value();
}

// Strings and numbers are cut to kJsonlCellChars. Arrays and objects show only their size, for
// example "[ 3 items ]". Null falls through to "null".
std::string cell_text(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::string:
      return cut_to_chars(value.as_string(), kJsonlCellChars);
    case json::Kind::number:
      return cut_to_chars(value.number_text(), kJsonlCellChars);
    case json::Kind::array:
      return "[ " + std::to_string(value.size()) + " items ]";
    case json::Kind::object:
      return "{ " + std::to_string(value.size()) + " keys }";
    case json::Kind::boolean:
      return value.as_bool() ? "true" : "false";
    case json::Kind::null:
      break;
  }
  return "null";
}

}  // namespace

std::vector<JsonlRecord> index_json_lines(std::string_view text) {
  std::vector<JsonlRecord> records;
  std::uint32_t ordinal = 0;
  std::size_t p = 0;
  // Using <= lets a last line with no line feed still be read. For "a\nb", lines start at 0 and 2,
  // then p becomes 4 and the loop stops. A trailing line feed leaves one empty pass, which is
  // blank and skipped.
  while (p <= text.size()) {
    const void* lf =
        p < text.size() ? std::memchr(text.data() + p, '\n', text.size() - p) : nullptr;
    const std::size_t i =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    std::size_t e = i;
    // Drops the carriage return of a CRLF ending, so it is neither scanned nor part of the record.
    if (e > p && text[e - 1] == '\r') --e;
    const std::string_view line = text.substr(p, e - p);
    if (!is_blank(line)) {
      JsonlRecord record;
      ScanResult scan = scan_document(line);
      if (!scan.ok()) record.error = std::move(scan).error();
      // Ordinals count only non-blank lines, so they number records rather than lines. Records
      // with scan errors still get an ordinal and are kept.
      record.ordinal = ordinal++;
      record.start = static_cast<std::uint32_t>(p);
      record.end = static_cast<std::uint32_t>(e);
      records.push_back(std::move(record));
    }
    p = i + 1;
  }
  return records;
}

std::vector<JsonlField> jsonl_field_counts(std::string_view text,
                                           std::span<const JsonlRecord> records) {
  // One record may hold millions of names: they are kept in one buffer and found through an
  // open-addressing table of indexes, so each name costs one hash and no allocation of its own.
  struct Seen {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t hash = 0;
    std::uint64_t count = 0;
  };
  std::string names;
  std::vector<Seen> seen;
  // The size stays a power of two so that hash & mask picks a slot.
  std::vector<std::uint32_t> slots(64, 0);  // index + 1 into `seen`; 0 is free
  const auto place = [&slots](std::size_t hash, std::uint32_t value) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hash & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = value;
  };
  // Only the first kJsonlFieldSample records are read. Records that fail to read or are not
  // objects add nothing.
  for (const JsonlRecord& record : records.first(std::min(records.size(), kJsonlFieldSample))) {
    const std::optional<json::Document> doc = read_record(text, record);
    if (!doc) continue;
    const json::Value root = doc->root();
    if (!root.is_object()) continue;
    for (std::size_t m = 0; m < root.size(); ++m) {
      const std::string_view name = root.key_at(m);
      const std::size_t hash = std::hash<std::string_view>{}(name);
      const std::size_t mask = slots.size() - 1;
      std::size_t at = hash & mask;
      // Linear probing; the stored hash is compared before the bytes of the name.
      for (; slots[at] != 0; at = (at + 1) & mask) {
        const Seen& s = seen[slots[at] - 1];
        if (s.hash == hash && std::string_view(names).substr(s.offset, s.length) == name) break;
      }
      if (slots[at] != 0) {
        ++seen[slots[at] - 1].count;
        continue;
      }
      seen.push_back({names.size(), name.size(), hash, 1});
      names += name;
      slots[at] = static_cast<std::uint32_t>(seen.size());
      // Keeps the table at most half full, so a probe always reaches a free slot. The 33rd name in
      // 64 slots doubles the table to 128 and places every name again.
      if (2 * seen.size() > slots.size()) {
        slots.assign(2 * slots.size(), 0);
        for (std::size_t i = 0; i < seen.size(); ++i) {
          place(seen[i].hash, static_cast<std::uint32_t>(i + 1));
        }
      }
    }
  }
  std::vector<JsonlField> fields;
  fields.reserve(seen.size());
  // Fields come out in the order their names were first seen.
  for (const Seen& s : seen) fields.push_back({names.substr(s.offset, s.length), s.count});
  return fields;
}

JsonlCells jsonl_record_cells(std::string_view text, const JsonlRecord& record,
                              std::span<const std::string> columns) {
  JsonlCells result;
  // There is one cell per column even when the record cannot be read. valid marks that it was
  // read, even when the root is not an object. A column the object lacks keeps an empty string.
  result.cells.resize(columns.size());
  const std::optional<json::Document> doc = read_record(text, record);
  if (!doc) return result;
  result.valid = true;
  const json::Value root = doc->root();
  if (!root.is_object()) return result;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (const std::optional<json::Value> member = root.find(columns[c])) {
      result.cells[c] = cell_text(*member);
    }
  }
  return result;
}

}  // namespace dravik
