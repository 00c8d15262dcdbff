// End-to-end cost of the command layer on large documents:
// - "open_document" of a generated events file (100 MB; LARKSPAN_BENCH_GB=1 adds a 1 GB file),
//   against scan_document of the same bytes in memory, the engine's share of the work, and of a
//   pretty-printed 200 MB file (a line per 15 bytes or so), with the bytes of line-start tables
//   the document holds;
// - "get_tree_window" of 5000 rows on a document of about 10,000,000 nodes expanded to depth 2.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "commands/handler.h"
#include "corpus.h"
#include "dravik/index.h"
#include "dravik/parse.h"
#include "host/app_handle.h"
#include "json/writer.h"
#include "state/app_state.h"

namespace {

class QuietHandle : public larkspan::AppHandle {
 public:
  support::Result<std::filesystem::path> app_config_dir() const override {
    return support::error("unknown path");
  }
  void emit(std::string_view, std::string_view) const override {}
};

const QuietHandle kApp;

const std::string& corpus_text(corpus::Kind kind, std::size_t bytes) {
  static std::map<std::pair<corpus::Kind, std::size_t>, std::string> cache;
  auto it = cache.find({kind, bytes});
  if (it == cache.end())
    it = cache.emplace(std::pair(kind, bytes), corpus::generate(kind, bytes)).first;
  return it->second;
}

const std::string& events_text(std::size_t bytes) {
  return corpus_text(corpus::Kind::events, bytes);
}

// The corpus written once to a file in the temporary folder; removed at exit.
const std::filesystem::path& corpus_file(corpus::Kind kind, std::size_t bytes) {
  static std::map<std::pair<corpus::Kind, std::size_t>, std::filesystem::path> files;
  auto it = files.find({kind, bytes});
  if (it != files.end()) return it->second;
  const auto path = std::filesystem::temp_directory_path() /
                    ("larkspan-open-bench-" + std::to_string(::getpid()) + "-" +
                     std::string(corpus::name(kind)) + "-" + std::to_string(bytes >> 20) + ".json");
  const std::string& text = corpus_text(kind, bytes);
  std::ofstream(path, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  if (files.empty()) {
    std::atexit([] {
      for (const auto& [key, file] : files) std::filesystem::remove(file);
    });
  }
  return files.emplace(std::pair(kind, bytes), path).first->second;
}

std::string call(larkspan::AppState& state, std::string_view name, const std::string& args) {
  auto reply = larkspan::invoke_handler(state, kApp, name, args);
  if (!reply || !*reply) return {};
  return reply->value();
}

// Closes the document a DocumentInfo reply ({"id":N,...}) names.
void close_info(larkspan::AppState& state, const std::string& info) {
  if (info.size() < 7) return;
  const std::string id = info.substr(6, info.find(',') - 6);
  call(state, "close_document", "{\"id\":" + id + "}");
}

void BM_scan_document(benchmark::State& state, std::size_t bytes) {
  const std::string& text = events_text(bytes);
  benchmark::DoNotOptimize(dravik::scan_document(text).ok());  // warm heap, as for the open
  for (auto _ : state) {
    auto result = dravik::scan_document(text);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Bytes of the line-start tables the open document `id` holds (the index's and its own).
double line_table_bytes(larkspan::AppState& app_state, std::uint32_t id) {
  auto held = app_state.documents.lock();
  const larkspan::Document& doc = held->at(id);
  std::size_t entries = doc.line_starts.capacity();
  if (doc.index) entries += doc.index->line_starts.capacity();
  return static_cast<double>(entries * sizeof(std::uint32_t));
}

void BM_open_document(benchmark::State& state, corpus::Kind kind, std::size_t bytes) {
  const auto& path = corpus_file(kind, bytes);
  larkspan::AppState app_state;
  const std::string args = "{\"path\":\"" + path.string() + "\"}";
  // One untimed open first, so that the heap already holds the pages a node table needs.
  close_info(app_state, call(app_state, "open_document", args));
  for (auto _ : state) {
    const std::string info = call(app_state, "open_document", args);
    if (info.empty()) {
      state.SkipWithError("open_document failed");
      return;
    }
    state.PauseTiming();
    state.counters["line_tables_MB"] =
        line_table_bytes(app_state, app_state.next_id.load() - 1) / (1 << 20);
    close_info(app_state, info);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * corpus_text(kind, bytes).size()));
}

// The payload the page sends for `text`: the members before it, the text as one JSON string,
// and the closing brace.
std::string text_args(std::string_view head, const std::string& text) {
  std::string args(head);
  args.reserve(args.size() + text.size() + text.size() / 4 + 16);
  args += "\"text\":";
  json::write_string(args, text);
  args += '}';
  return args;
}

// "open_text" of the same bytes as BM_open_document: the escaped payload decoded, copied and
// parsed.
void BM_open_text(benchmark::State& state, corpus::Kind kind, std::size_t bytes) {
  larkspan::AppState app_state;
  const std::string args = text_args(R"({"name":"pasted.json",)", corpus_text(kind, bytes));
  close_info(app_state, call(app_state, "open_text", args));
  for (auto _ : state) {
    const std::string info = call(app_state, "open_text", args);
    if (info.empty()) {
      state.SkipWithError("open_text failed");
      return;
    }
    state.PauseTiming();
    close_info(app_state, info);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * corpus_text(kind, bytes).size()));
}

// "update_text" of an open document with the same bytes again.
void BM_update_text(benchmark::State& state, corpus::Kind kind, std::size_t bytes) {
  larkspan::AppState app_state;
  const std::string args = text_args(R"({"id":0,)", corpus_text(kind, bytes));
  if (call(app_state, "open_text", R"({"name":"edited.json","text":"[]"})").empty()) {
    state.SkipWithError("open_text failed");
    return;
  }
  call(app_state, "update_text", args);
  for (auto _ : state) {
    const std::string info = call(app_state, "update_text", args);
    if (info.empty()) {
      state.SkipWithError("update_text failed");
      return;
    }
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * corpus_text(kind, bytes).size()));
}

constexpr std::size_t kMB = std::size_t{1} << 20;
// A large paste: the size the page still offers to keep in its editor, ten times over.
constexpr std::size_t kPasteBytes = 21'600'000;

BENCHMARK_CAPTURE(BM_open_document, events_21MB, corpus::Kind::events, kPasteBytes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_open_text, events_21MB, corpus::Kind::events, kPasteBytes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_update_text, events_21MB, corpus::Kind::events, kPasteBytes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_open_text, events_100MB, corpus::Kind::events, 100 * kMB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_update_text, events_100MB, corpus::Kind::events, 100 * kMB)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_scan_document, events_100MB, 100 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_open_document, events_100MB, corpus::Kind::events, 100 * kMB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_open_document, pretty_200MB, corpus::Kind::pretty, 200 * kMB)
    ->Unit(benchmark::kMillisecond);

// About ten million nodes: one array of 1,000,000 records of nine scalar members each.
const std::string& wide_text() {
  static const std::string text = [] {
    std::string out = "[";
    out.reserve(90'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
      if (i) out += ',';
      out +=
          "{\"id\":" + std::to_string(i) +
          ",\"a\":1,\"b\":true,\"c\":null,\"d\":\"x\",\"e\":2.5,\"f\":\"yy\",\"g\":false,\"h\":0}";
    }
    out += "]";
    return out;
  }();
  return text;
}

void BM_get_tree_window(benchmark::State& state) {
  larkspan::AppState app_state;
  std::string args = "{\"name\":\"wide.json\",\"text\":\"";
  for (char c : wide_text()) {
    if (c == '"') args += '\\';
    args += c;
  }
  args += "\"}";
  if (call(app_state, "open_text", args).empty()) {
    state.SkipWithError("open_text failed");
    return;
  }
  call(app_state, "expand_to_depth", R"({"id":0,"depth":2})");
  const std::string page = R"({"id":0,"offset":5000000,"limit":5000})";
  for (auto _ : state) {
    const std::string reply = call(app_state, "get_tree_window", page);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_get_tree_window)->Unit(benchmark::kMillisecond);

// The engine's share of the page above: the walk over every visible row.
void BM_tree_window_walk(benchmark::State& state) {
  auto index = dravik::scan_document(wide_text());
  if (!index) {
    state.SkipWithError("scan failed");
    return;
  }
  dravik::ExpandedSet expanded;
  for (std::uint32_t n = 0; n < index->nodes.size(); ++n) {
    if (dravik::is_container(index->nodes[n].kind()) && dravik::depth_of(index->nodes, n) < 2) {
      expanded.insert(n);
    }
  }
  for (auto _ : state) {
    auto window = dravik::tree_window(index->nodes, expanded, 5'000'000, 5000);
    benchmark::DoNotOptimize(window);
  }
}
BENCHMARK(BM_tree_window_walk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the heap, so that node tables of hundreds of megabytes are not faulted
  // in afresh on every iteration (the same setting for the scan and the open).
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, -1);
  if (const char* gb = std::getenv("LARKSPAN_BENCH_GB"); gb != nullptr && std::atoi(gb) > 0) {
    const std::size_t bytes = static_cast<std::size_t>(std::atoi(gb)) << 30;
    benchmark::RegisterBenchmark("BM_scan_document/events_GB", BM_scan_document, bytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_open_document/events_GB", BM_open_document,
                                 corpus::Kind::events, bytes)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
