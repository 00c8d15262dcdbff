// "jsonl_fields" and "jsonl_window": field names and record pages of a JSON Lines document.
#include "commands/jsonl_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/reply.h"
#include "documents/access.h"
#include "documents/document_store.h"
#include "dravik/index.h"
#include "dravik/jsonl.h"
#include "dravik/search.h"
#include "json/writer.h"

namespace larkspan::commands {

// Bisection: lower_bound finds the first start not below `offset`, so `below` counts the starts
// before it. An exact match is that entry's own 1-based line, and otherwise `below` is the line
// holding `offset`. With starts {0,10,25}, offset 10 gives 2, offset 12 gives 2, and offset 0
// gives 1. An empty table gives 0, which max raises to 1.
std::uint32_t line_of_start(std::span<const std::uint32_t> line_starts, std::uint32_t offset) {
  const auto at = std::lower_bound(line_starts.begin(), line_starts.end(), offset);
  const auto below = static_cast<std::uint32_t>(at - line_starts.begin());
  const std::uint32_t line = (at != line_starts.end() && *at == offset) ? below + 1 : below;
  return std::max<std::uint32_t>(line, 1);
}

namespace {

// Counts each field over the document's record table from ensure_records, reading the document's
// bytes. An error from with_document, such as an unknown id, comes back as this result's error.
support::Result<std::vector<dravik::JsonlField>> field_counts(AppState& state, std::uint32_t id) {
  return with_document(state, id,
                       [&](Document& doc) -> support::Result<std::vector<dravik::JsonlField>> {
                         return dravik::jsonl_field_counts(doc.text.bytes(), ensure_records(doc));
                       });
}

// One element of the list: {"name":...,"count":...}.
void write_field(JsonArray& list, const dravik::JsonlField& field) {
  JsonObject obj(list.element());
  obj.string("name", field.name);
  obj.u64("count", field.count);
  obj.close();
}

}  // namespace

// Lists every field with no cap, as a bare JSON array rather than an object.
Reply jsonl_fields(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  auto fields = field_counts(state, id);
  if (!fields.ok()) return support::error(std::move(fields).error());

  std::string out = reply_buffer();
  JsonArray list(out);
  for (const dravik::JsonlField& field : fields.value()) write_field(list, field);
  list.close();
  return out;
}

Reply jsonl_fields_page(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(filter, args.text("filter"));
  LARKSPAN_TRY(limit, args.usize("limit"));
  // The page size is capped whatever the page asks: a limit of 5000 becomes 1000.
  const std::uint64_t want = std::min(limit, kJsonlFieldPageCap);
  auto fields = field_counts(state, id);
  if (!fields.ok()) return support::error(std::move(fields).error());

  // The names are the JSON reader's, so valid UTF-8: a plain needle never fails to match.
  dravik::SearchOptions options;
  options.query = std::string(filter);
  // The matcher is built even when `filter` is empty, so a failure to build it is still the reply.
  auto matcher = dravik::Matcher::create(options);
  if (!matcher.ok()) return support::error(std::move(matcher).error());
  std::string out = reply_buffer();
  JsonObject obj(out);
  JsonArray list(obj.member("fields"));
  std::uint64_t matched = 0;
  for (const dravik::JsonlField& field : fields.value()) {
    if (!filter.empty()) {
      const support::Result<bool> hit = matcher->test(field.name);
      // A test that fails counts as no match, so the field is skipped rather than failing the
      // whole reply.
      if (!hit.ok() || !hit.value()) continue;
    }
    // `matched` keeps counting past `want`, so the reply gives the full number of matches while
    // the list holds at most `want`. With 1500 matches and a limit of 1000, 1000 fields are
    // written and "matched" is 1500.
    if (matched++ < want) write_field(list, field);
  }
  list.close();
  obj.u64("matched", matched);
  // The number of all fields, whether or not they matched.
  obj.u64("total", fields->size());
  obj.close();
  return out;
}

Reply jsonl_window(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(columns, args.texts("columns"));
  LARKSPAN_TRY(offset, args.usize("offset"));
  LARKSPAN_TRY(limit, args.usize("limit"));
  // The page is capped at dravik::kPageCap rows, whatever `limit` asks for.
  const std::uint64_t want = std::min(limit, dravik::kPageCap);

  // Rows are gathered inside with_document and written out as JSON only after it returns.
  struct Row {
    std::uint32_t index = 0;
    std::uint32_t line = 1;
    dravik::JsonlCells cells;
  };
  struct Page {
    std::vector<Row> rows;
    std::uint64_t total = 0;
    std::uint64_t invalid = 0;
  };
  auto page = with_document(state, id, [&](Document& doc) -> support::Result<Page> {
    const std::vector<dravik::JsonlRecord>& records = ensure_records(doc);
    Page p;
    p.total = records.size();
    // Invalid records (those with an error) are counted over the whole document, not only over
    // this page.
    p.invalid = static_cast<std::uint64_t>(
        std::count_if(records.begin(), records.end(),
                      [](const dravik::JsonlRecord& r) { return r.error.has_value(); }));
    // An offset at or past the end gives no rows, but the reply still carries "total" and
    // "invalid".
    if (offset >= p.total) return p;
    // offset < total < 2^32 here, so the sum cannot wrap.
    const std::uint64_t end = std::min(p.total, offset + want);
    p.rows.reserve(end - offset);
    for (std::uint64_t i = offset; i < end; ++i) {
      const dravik::JsonlRecord& record = records[i];
      // The row's line number comes from bisecting the document's line starts at the record's
      // first byte.
      p.rows.push_back({record.ordinal, line_of_start(doc.text_line_starts(), record.start),
                        dravik::jsonl_record_cells(doc.text.bytes(), record, columns)});
    }
    return p;
  });
  if (!page.ok()) return support::error(std::move(page).error());

  std::string out = reply_buffer();
  JsonObject obj(out);
  JsonArray rows(obj.member("rows"));
  for (const Row& row : page->rows) {
    JsonObject r(rows.element());
    r.u64("index", row.index);
    r.u64("line", row.line);
    r.boolean("valid", row.cells.valid);
    JsonArray cells(r.member("cells"));
    for (const auto& cell : row.cells.cells) {
      std::string& slot = cells.element();
      // A cell with no value for its column is written as JSON null, and every other cell as a
      // string.
      if (cell) {
        json::write_string(slot, *cell);
      } else {
        slot += "null";
      }
    }
    cells.close();
    r.close();
  }
  rows.close();
  obj.u64("total", page->total);
  obj.u64("invalid", page->invalid);
  obj.close();
  return out;
}

}  // namespace larkspan::commands
