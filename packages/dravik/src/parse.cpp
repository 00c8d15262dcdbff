// Public entry of the scanner and the small per-document helpers: line starts, formats, kinds.
#include <algorithm>
#include <bit>
#include <cstring>

#include "dravik/parse.h"
#include "scan_tables.h"
#include "support/byte_skip.h"
#include "support/text_size.h"

namespace dravik {

std::string_view kind_name(NodeKind kind) {
  switch (kind) {
    case NodeKind::string:
      return "string";
    case NodeKind::number:
      return "number";
    case NodeKind::boolean:
      return "boolean";
    case NodeKind::null:
      return "null";
    case NodeKind::object:
      return "object";
    case NodeKind::array:
      return "array";
  }
  return "null";
}

std::uint32_t depth_of(std::span<const Node> nodes, std::uint32_t id) {
  std::uint32_t depth = 0;
  for (std::uint32_t n = nodes[id].parent; n != kNoNode; n = nodes[n].parent) ++depth;
  return depth;
}

ScanResult parse_document(std::span<const std::uint8_t> bytes) {
  return scan_document(bytes);
}
ScanResult parse_document(std::string_view bytes) {
  return scan_document(as_bytes(bytes));
}

std::vector<std::uint32_t> line_starts_of_text(std::span<const std::uint8_t> bytes) {
  // An offset after a line feed must fit 32 bits, so only line feeds at 2^32 - 2 or below.
  const std::size_t n = std::min<std::size_t>(bytes.size(), support::kMaxTextBytes);
  // Counted first, so that the table is allocated once at its size: growing it would copy it
  // into fresh pages again and again (pretty text has a line per 20 bytes or so).
  std::size_t count = 1;
  support::for_each_byte_block(bytes.data(), n, '\n', [&](std::size_t, std::uint64_t mask) {
    count += static_cast<std::size_t>(std::popcount(mask));
  });
  std::vector<std::uint32_t> starts;
  starts.reserve(count);
  scan_detail::hint_huge_pages(starts.data(), count * sizeof(std::uint32_t));
  starts.push_back(0);
  support::for_each_byte_block(bytes.data(), n, '\n', [&](std::size_t base, std::uint64_t mask) {
    for (; mask != 0; mask &= mask - 1) {
      starts.push_back(static_cast<std::uint32_t>(base + std::countr_zero(mask) + 1));
    }
  });
  return starts;
}

std::vector<std::uint32_t> line_starts_of_text(std::string_view bytes) {
  return line_starts_of_text(as_bytes(bytes));
}

LineColumn line_column_of(std::span<const std::uint32_t> line_starts, std::uint64_t offset) {
  // Last entry at or below the offset; entry 0 is 0, so there always is one.
  const auto after = std::upper_bound(line_starts.begin(), line_starts.end(), offset,
                                      [](std::uint64_t v, std::uint32_t s) { return v < s; });
  const std::size_t index =
      after == line_starts.begin() ? 0 : static_cast<std::size_t>(after - line_starts.begin()) - 1;
  const std::uint64_t start = line_starts.empty() ? 0 : line_starts[index];
  const std::uint64_t column = offset - start + 1;
  return {static_cast<std::uint32_t>(index + 1),
          static_cast<std::uint32_t>(std::min<std::uint64_t>(column, 0xFFFFFFFFull))};
}

std::string_view format_name(DocumentFormat format) {
  switch (format) {
    case DocumentFormat::json:
      return "json";
    case DocumentFormat::jsonl:
      return "jsonl";
    case DocumentFormat::ndjson:
      return "ndjson";
  }
  return "json";
}

DocumentFormat format_from_name(std::string_view name) {
  auto ends_with_folded = [name](std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
      const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
      return lower == b;
    });
  };
  if (ends_with_folded(".ndjson")) return DocumentFormat::ndjson;
  if (ends_with_folded(".jsonl")) return DocumentFormat::jsonl;
  return DocumentFormat::json;
}

}  // namespace dravik
