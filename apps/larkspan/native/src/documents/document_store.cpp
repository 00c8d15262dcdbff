// The document store: building, inserting, describing, closing and releasing documents, and
// their caches.
#include "documents/document_store.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "documents/access.h"
#include "documents/pages_ahead.h"
#include "dravik/query.h"
#include "support/byte_skip.h"
#include "support/text_size.h"

namespace larkspan {

namespace {

// The line feeds that line_starts_of_text enters: those whose following offset fits 32 bits.
std::size_t line_feed_count(std::string_view text) {
  std::size_t count = 0;
  support::for_each_byte_block(reinterpret_cast<const std::uint8_t*>(text.data()),
                               std::min<std::size_t>(text.size(), support::kMaxTextBytes), '\n',
                               [&](std::size_t, std::uint64_t mask) {
                                 count += static_cast<std::size_t>(std::popcount(mask));
                               });
  return count;
}

// The scan of a large text fills a node table larger than the text, in fresh memory; other
// threads fault its pages in, at most this far ahead of the scan's progress, and what they
// populated past the table's end is given back.
constexpr std::size_t kPagesAheadFrom = std::size_t{32} << 20;
constexpr std::size_t kPagesAheadLead = std::size_t{64} << 20;

dravik::ScanResult scan_with_pages_ahead(std::string_view text, PagesAheadUse pages) {
  const unsigned threads = PagesAhead::threads_for_machine();
  if (pages == PagesAheadUse::never || text.size() < kPagesAheadFrom || threads == 0) {
    return dravik::scan_document(text);
  }
  dravik::DocumentIndex tables = dravik::reserve_index(text.size());
  dravik::Node* const table = tables.nodes.data();
  const std::size_t room = tables.nodes.capacity() * sizeof(dravik::Node);
  dravik::ScanProgress progress{0};
  PagesAhead ahead(table, room, threads,
                   PagesAhead::Writer{&progress, sizeof(dravik::Node), kPagesAheadLead});
  auto scan = dravik::scan_document(text, std::move(tables), progress);
  if (scan && scan->nodes.data() == table) {
    ahead.release_past(scan->nodes.size() * sizeof(dravik::Node));
  }
  // Otherwise the scan failed and freed the table, maybe while the threads were still at it:
  // populating writes nothing, so at worst it maps in pages of what is mapped there next.
  return scan;
}

}  // namespace

ParsedText parse_text(std::string_view text, dravik::DocumentFormat format, PagesAheadUse pages) {
  ParsedText parsed;
  if (format == dravik::DocumentFormat::json) {
    auto scan = scan_with_pages_ahead(text, pages);
    if (scan) {
      parsed.index.emplace(std::move(scan).value());
    } else {
      parsed.parse_error.emplace(std::move(scan).error());
    }
  }
  // The scanner's table holds a subset of the text's line feeds: it leaves out those inside a
  // string, after a backslash. A text without any (nearly every one) has one table for both
  // views; counting is far cheaper than a second table of every line.
  if (!parsed.index || parsed.index->line_starts.size() != line_feed_count(text) + 1) {
    parsed.line_starts = dravik::line_starts_of_text(text);
  }
  return parsed;
}

ReplacedContents replace_contents(Document& doc, DocumentText text, ParsedText parsed,
                                  dravik::ExpandedTree expanded, std::uint64_t size_bytes,
                                  std::string encoding) {
  ReplacedContents old;
  old.cached_value = std::exchange(doc.cached_value, std::nullopt);
  old.jsonl_records = std::exchange(doc.jsonl_records, std::nullopt);
  old.expanded_ahead = std::exchange(doc.expanded_ahead, std::nullopt);
  old.index = std::exchange(doc.index, std::move(parsed.index));
  old.line_starts = std::exchange(doc.line_starts, std::move(parsed.line_starts));
  old.expanded = std::exchange(doc.expanded, std::move(expanded));
  old.text = std::exchange(doc.text, std::move(text));
  doc.size_bytes = size_bytes;
  doc.encoding = std::move(encoding);
  return old;
}

DocumentMetadata metadata_of(const Document& doc) {
  DocumentMetadata m;
  m.path = doc.path;
  m.size_bytes = doc.size_bytes;
  m.encoding = doc.encoding;
  m.format = doc.format;
  const auto& lines = doc.index ? doc.index->line_starts : doc.line_starts;
  m.line_count = static_cast<std::uint32_t>(lines.size());
  m.node_count = doc.node_count();
  return m;
}

BuiltDocument build_document(std::string path, DocumentText text, std::uint64_t size_bytes,
                             std::string encoding, dravik::DocumentFormat format,
                             std::string file_path, PagesAheadUse pages) {
  ParsedText parsed = parse_text(text.bytes(), format, pages);
  BuiltDocument built;
  Document& doc = built.doc;
  doc.path = std::move(path);
  doc.file_path = std::move(file_path);
  doc.encoding = std::move(encoding);
  doc.format = format;
  doc.size_bytes = size_bytes;
  doc.text = std::move(text);
  doc.line_starts = std::move(parsed.line_starts);
  doc.index = std::move(parsed.index);
  if (doc.index && !doc.index->nodes.empty()) {
    doc.expanded.reset_set().insert(0);
    // Counted here, outside the documents lock, so that the first tree page is as quick as the
    // next ones (the counts cost one pass over the node table).
    doc.expanded.prepare(doc.index->nodes);
  }
  built.parse_error = std::move(parsed.parse_error);
  return built;
}

void expand_tree_ahead(Document& doc, std::uint32_t depth) {
  if (!doc.index || !doc.expanded.prepared_for(doc.index->nodes)) return;
  ExpandedAhead ahead{depth, doc.expanded};
  ahead.tree.expand_to_depth(doc.index->nodes, depth);
  doc.expanded_ahead.emplace(std::move(ahead));
}

bool take_tree_ahead(Document& doc, std::uint32_t depth) {
  std::optional<ExpandedAhead> ahead = std::move(doc.expanded_ahead);
  doc.expanded_ahead.reset();
  if (!ahead || ahead->depth != depth || !doc.index ||
      !ahead->tree.prepared_for(doc.index->nodes)) {
    return false;
  }
  doc.expanded = std::move(ahead->tree);
  return true;
}

support::Result<DocumentInfo> insert_built(AppState& state, BuiltDocument built) {
  Document& doc = built.doc;
  DocumentInfo info;
  info.metadata = metadata_of(doc);
  info.parse_error = std::move(built.parse_error);
  info.id = state.next_id.fetch_add(1, std::memory_order_seq_cst);

  bool poisoned = false;
  {
    auto held = state.documents.lock();
    poisoned = held.poisoned();
    if (!poisoned) {
      auto [it, inserted] = held->try_emplace(info.id);
      if (!inserted) drop_document(std::move(it->second));
      it->second = std::move(doc);
    }
  }
  if (poisoned) {
    // Released after the lock, like any failed step; the id stays used up.
    drop_document(std::move(doc));
    return support::error(std::string(kStateLockPoisoned));
  }
  return info;
}

support::Result<DocumentInfo> insert_document(AppState& state, std::string path, DocumentText text,
                                              std::uint64_t size_bytes, std::string encoding,
                                              dravik::DocumentFormat format,
                                              std::string file_path) {
  return insert_built(state, build_document(std::move(path), std::move(text), size_bytes,
                                            std::move(encoding), format, std::move(file_path)));
}

void drop_document(Document&& doc) {
  Document gone = std::move(doc);
  gone.cached_value.reset();  // before the text it views
}

support::Result<const json::Document*> ensure_value(Document& doc, std::uint64_t limit) {
  if (doc.cached_value) return &*doc.cached_value;
  if (doc.size_bytes > limit) {
    return support::error("document is " + std::to_string(doc.size_bytes >> 20) +
                          " MB; in-memory query/diff is limited to " + std::to_string(limit >> 20) +
                          " MB (raise it in Settings)");
  }
  auto value = dravik::parse_value_for_query(doc.text.bytes());
  if (!value) return support::error(std::move(value).error());
  doc.cached_value.emplace(std::move(value).value());
  return &*doc.cached_value;
}

const std::vector<dravik::JsonlRecord>& ensure_records(Document& doc) {
  if (!doc.jsonl_records) doc.jsonl_records.emplace(dravik::index_json_lines(doc.text.bytes()));
  return *doc.jsonl_records;
}

support::Status close_document(AppState& state, std::uint32_t id) {
  // A file opened twice has two documents; closing the one the path map names hands its
  // change events to the newest other document of that file instead of silencing the file.
  std::optional<std::uint32_t> successor;
  {
    auto held = state.documents.lock();
    if (held.poisoned()) return support::error(std::string(kStateLockPoisoned));
    auto found = held->find(id);
    if (found != held->end()) {
      const std::string file_path = found->second.file_path;
      drop_document(std::move(found->second));
      held->erase(found);
      if (!file_path.empty()) {
        for (const auto& [other, doc] : *held) {
          if (doc.file_path == file_path && (!successor || other > *successor)) successor = other;
        }
      }
    }
  }
  {
    auto held = state.path_ids.lock();
    if (!held.poisoned()) {
      if (successor) {
        for (auto& entry : *held) {
          if (entry.second == id) entry.second = *successor;
        }
      } else {
        std::erase_if(*held, [id](const auto& entry) { return entry.second == id; });
      }
    }
  }
  return {};
}

}  // namespace larkspan
