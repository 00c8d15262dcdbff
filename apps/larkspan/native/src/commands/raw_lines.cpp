// "get_raw_lines": pages of a document's text line by line.
#include "commands/raw_lines.h"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include "commands/reply.h"
#include "documents/access.h"
#include "documents/encoding.h"
#include "dravik/index.h"
#include "json/writer.h"

namespace larkspan::commands {
namespace {

struct LinePage {
  std::vector<std::string> lines;
  std::vector<std::uint64_t> cut;  // bytes left out of each line, with a display bound
  std::uint64_t total = 0;
};

// Valid UTF-8 unchanged; each maximal ill-formed subsequence as one U+FFFD.
std::string line_text(std::string_view bytes) {
  if (dravik::is_valid_utf8(bytes)) return std::string(bytes);
  auto decoded = encoding::decode(bytes, "UTF-8");
  return decoded ? std::move(decoded).value() : std::string("\xEF\xBF\xBD");
}

}  // namespace

Reply get_raw_lines(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(start_line, args.usize("startLine"));
  LARKSPAN_TRY(count, args.usize("count"));
  // For display: each line cut to at most this many bytes at a character boundary, and the
  // reply says how many bytes of each line it left out (a minified document is one line).
  LARKSPAN_TRY(max_line_bytes, args.optional_usize("maxLineBytes"));
  const std::uint64_t want = std::min(count, dravik::kPageCap);
  auto page = with_document(state, id, [&](Document& doc) -> support::Result<LinePage> {
    const std::span<const std::uint32_t> starts = doc.text_line_starts();
    const std::string_view text = doc.text.bytes();
    const std::uint64_t n = starts.size();
    const std::uint64_t end = start_line > std::numeric_limits<std::uint64_t>::max() - want
                                  ? n
                                  : std::min(n, start_line + want);
    LinePage out;
    out.total = n;
    for (std::uint64_t k = start_line; k < end; ++k) {
      std::size_t s = starts[k];
      std::size_t e = k + 1 < n ? starts[k + 1] : text.size();
      if (e > s && text[e - 1] == '\n') --e;
      if (e > s && text[e - 1] == '\r') --e;
      const std::string_view line = text.substr(s, e - s);
      if (!max_line_bytes) {
        out.lines.push_back(line_text(line));
        continue;
      }
      const std::string_view shown =
          encoding::utf8_prefix(line, static_cast<std::size_t>(*max_line_bytes));
      out.lines.push_back(line_text(shown));
      out.cut.push_back(line.size() - shown.size());
    }
    return out;
  });
  if (!page) return support::error(std::move(page).error());
  std::string out = reply_buffer();
  JsonObject obj(out);
  JsonArray lines(obj.member("lines"));
  for (const auto& line : page->lines) json::write_string(lines.element(), line);
  lines.close();
  obj.u64("start_line", start_line);
  obj.u64("total_lines", page->total);
  if (max_line_bytes) {
    JsonArray cut(obj.member("cut_bytes"));
    for (std::uint64_t bytes : page->cut) write_u64(cut.element(), bytes);
    cut.close();
  }
  obj.close();
  return out;
}

}  // namespace larkspan::commands
