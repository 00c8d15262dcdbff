// Indexes arbitrary bytes as JSON Lines and reads every record's fields and cells, checking the
// record invariants on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/jsonl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<dravik::JsonlRecord> records = dravik::index_json_lines(text);
  std::uint32_t previous_end = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const dravik::JsonlRecord& r = records[i];
    // Records must be numbered 0, 1, 2 in order, non-empty, within the input and not overlapping:
    // if one ends at 10, the next must start at 10 or later.
    if (r.ordinal != i || r.start >= r.end || r.end > size || r.start < previous_end) std::abort();
    if (text.substr(r.start, r.end - r.start).find('\n') != std::string_view::npos) std::abort();
    if (r.error && (r.error->line != 1 || r.error->column != r.error->byte_offset + 1)) {
      std::abort();
    }
    previous_end = r.end;
  }
  const std::vector<dravik::JsonlField> fields = dravik::jsonl_field_counts(text, records);
  std::vector<std::string> columns;
  for (const dravik::JsonlField& f : fields) {
    // Each field must occur in at least one record and at most all of them; the names then become
    // the columns every record is read against, one cell per column.
    if (f.count == 0 || f.count > records.size()) std::abort();
    columns.push_back(f.name);
  }
  for (const dravik::JsonlRecord& r : records) {
    const dravik::JsonlCells cells = dravik::jsonl_record_cells(text, r, columns);
    if (cells.cells.size() != columns.size()) std::abort();
  }
  return 0;
}
