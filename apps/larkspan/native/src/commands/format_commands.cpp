// "format_document", "export_query" and "save_text": documents as text, and text into files.
#include "commands/format_commands.h"

#include <filesystem>
#include <optional>

#include "commands/reply.h"
#include "documents/access.h"
#include "documents/document_store.h"
#include "dravik/index.h"
#include "dravik/query.h"
#include "host/app_handle.h"
#include "host/replace_file.h"
#include "json/writer.h"
#include "support/huge_pages.h"
#include "support/white_space.h"

namespace larkspan::commands {
namespace {

// The export text of `rows`: as a JSON array, each row's source bytes as they stand; as JSON
// Lines, each row's source without the white space between its tokens, so that a value
// written over several lines still takes one. Reserved at its bound once, so that a large
// export is copied once.
std::string export_text(std::string_view text, std::span<const dravik::TreeRow> rows,
                        bool lines_form) {
  std::size_t bound = 4;
  for (const dravik::TreeRow& row : rows) bound += row.byte_end - row.byte_start + 2;
  std::string out;
  out.reserve(bound);
  support::hint_huge_pages(out.data(), out.capacity());
  if (!lines_form) out += "[\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += lines_form ? "\n" : ",\n";
    const std::string_view source =
        text.substr(rows[i].byte_start, rows[i].byte_end - rows[i].byte_start);
    if (lines_form) {
      dravik::append_without_white_space(out, source);
    } else {
      out += source;
    }
  }
  if (!lines_form) out += "\n]";
  return out;
}

// The document written anew. The writer reserves its exact bound itself; reserving more first
// lets the buffer ask for huge pages, since faulting in hundreds of megabytes 4 KiB at a time
// costs more than writing them.
std::string formatted(const json::Value& root, std::size_t source_bytes, bool pretty) {
  std::string out;
  out.reserve(source_bytes * (pretty ? 4 : 1) + 4096);
  support::hint_huge_pages(out.data(), out.capacity());
  if (pretty) {
    json::write_pretty(out, root);
  } else {
    json::write_compact(out, root);
  }
  return out;
}

// Where a formatted text goes: back to the page (as today), into the file at `path`, or onto
// the system clipboard. The last two keep a large text native: the page passes a path (or
// nothing) instead of megabytes.
struct Target {
  std::optional<std::string_view> path;
  bool clipboard = false;
};

support::Result<Target> decode_target(Args& args) {
  Target target;
  if (args.given("path")) {
    LARKSPAN_TRY(path, args.text("path"));
    if (support::is_blank(path)) return support::error("empty path");
    target.path = path;
  }
  if (args.given("clipboard")) {
    LARKSPAN_TRY(clipboard, args.boolean("clipboard"));
    target.clipboard = clipboard;
  }
  return target;
}

// Pieces of a formatted text on their way into a file: large enough that a write call costs
// little beside the copy, small enough to stay in the processor's cache.
constexpr std::size_t kFilePiece = std::size_t{1} << 20;

// Written through replace_file, whose error text goes on to say what became of a file there.
support::Status write_file(std::string_view path, const host::Producer& produce) {
  const support::Status saved =
      host::replace_file(std::filesystem::path(std::string(path)), produce);
  if (!saved.ok()) return support::error("could not save file: " + saved.error());
  return {};
}

support::Status write_file(std::string_view path, std::string_view contents) {
  return write_file(path, [contents](const host::PieceWriter& write) { return write(contents); });
}

// The document written anew straight into the file at `path`, a piece at a time: the text is
// never held whole, so a large one needs neither its memory nor the time to fault that in.
support::Status format_into_file(std::string_view path, const json::Value& root, bool pretty) {
  return write_file(path, [&](const host::PieceWriter& write) {
    support::Status written;
    json::write_pieces(root, pretty, kFilePiece, [&](std::string_view piece) {
      written = write(piece);
      return written.ok();
    });
    return written;
  });
}

Reply deliver(const AppHandle& app, const Target& target, std::string text) {
  if (target.path) {
    auto written = write_file(*target.path, text);
    if (!written.ok()) return support::error(std::move(written).error());
    return null_reply();
  }
  if (target.clipboard) {
    auto copied = app.write_clipboard(std::move(text));
    if (!copied.ok()) return support::error(std::move(copied).error());
    return null_reply();
  }
  return text_reply(text);
}

}  // namespace

Reply format_document(AppState& state, const AppHandle& app, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(pretty, args.boolean("pretty"));
  LARKSPAN_TRY(target, decode_target(args));
  const std::uint64_t size_limit = state.effective_query_limit();
  if (target.path) {
    // Written under the lock, which keeps the value alive for as long as the file takes.
    auto saved = with_document(state, id, [&](Document& doc) -> support::Status {
      auto value = ensure_value(doc, size_limit);
      if (!value.ok()) return support::error(std::move(value).error());
      return format_into_file(*target.path, value.value()->root(), pretty);
    });
    if (!saved.ok()) return support::error(std::move(saved).error());
    return null_reply();
  }
  auto text = with_document(state, id, [&](Document& doc) -> support::Result<std::string> {
    auto value = ensure_value(doc, size_limit);
    if (!value.ok()) return support::error(std::move(value).error());
    return formatted(value.value()->root(), doc.text.bytes().size(), pretty);
  });
  if (!text.ok()) return support::error(std::move(text).error());
  return deliver(app, target, std::move(text).value());
}

Reply export_query(AppState& state, const AppHandle& app, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(expr, args.text("expr"));
  LARKSPAN_TRY(format, args.text("format"));
  LARKSPAN_TRY(target, decode_target(args));
  const bool lines_form = format == "jsonl" || format == "ndjson";
  const std::uint64_t size_limit = state.effective_query_limit();
  auto text = with_document(state, id, [&](Document& doc) -> support::Result<std::string> {
    auto value = ensure_value(doc, size_limit);
    if (!value.ok()) return support::error(std::move(value).error());
    if (!doc.index) return support::error(std::string(kNoTree));
    auto result = dravik::run_jsonpath(*doc.index, doc.text.bytes(), value.value()->root(), expr,
                                       kExportRowCap);
    if (!result.ok()) return support::error(std::move(result).error());
    std::span<const dravik::TreeRow> rows = result->rows;
    if (rows.size() > kExportRowCap) rows = rows.first(kExportRowCap);
    return export_text(doc.text.bytes(), rows, lines_form);
  });
  if (!text.ok()) return support::error(std::move(text).error());
  return deliver(app, target, std::move(text).value());
}

Reply save_text(AppState&, const AppHandle&, Args& args) {
  LARKSPAN_TRY(path, args.text("path"));
  LARKSPAN_TRY(contents, args.text("contents"));
  if (support::is_blank(path)) return support::error("empty path");
  auto written = write_file(path, contents);
  if (!written.ok()) return support::error(std::move(written).error());
  return null_reply();
}

}  // namespace larkspan::commands
