// Scanner throughput on the generated corpora (and on DRAVIK_BENCH_FILE when set), an open's
// scan into fresh pages with the memory it leaves resident, and rows, paths and pointers on a
// fully expanded document of a million nodes (tree pages: tree_bench), and a lines export's
// copy of a document without its white space.
// DRAVIK_BENCH_MB sets the corpus size (default 64).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corpus.h"
#include "dravik/index.h"

namespace {

std::size_t corpus_bytes() {
  const char* mb = std::getenv("DRAVIK_BENCH_MB");
  const long value = mb != nullptr ? std::atol(mb) : 0;
  return static_cast<std::size_t>(value > 0 ? value : 64) << 20;
}

const std::string& corpus_text(corpus::Kind kind) {
  static std::map<corpus::Kind, std::string> cache;
  auto it = cache.find(kind);
  if (it == cache.end()) it = cache.emplace(kind, corpus::generate(kind, corpus_bytes())).first;
  return it->second;
}

// The scanner as simdjson's benchmark runs its parser: warm, its tables reused. One untimed scan
// fills them, and every scan writes into the previous result's storage, whose pages are already
// resident (what the scan of an open costs with fresh pages is BM_scan_fresh).
void scan_text(benchmark::State& state, const std::string& text) {
  dravik::ScanResult result = dravik::scan_document(text);
  for (auto _ : state) {
    if (!result.ok()) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    result = dravik::scan_document(text, std::move(result).value());
    benchmark::DoNotOptimize(result);
  }
  if (!result.ok()) {
    state.SkipWithError(result.error().message.c_str());
    return;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["nodes"] = static_cast<double>(result->nodes.size());
  state.counters["MB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_scan_document(benchmark::State& state, corpus::Kind kind) {
  scan_text(state, corpus_text(kind));
}
BENCHMARK_CAPTURE(BM_scan_document, events, corpus::Kind::events)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_scan_document, numbers, corpus::Kind::numbers)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_scan_document, strings, corpus::Kind::strings)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_scan_document, pretty, corpus::Kind::pretty)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_scan_document, indented, corpus::Kind::indented)
    ->Unit(benchmark::kMillisecond);

// Resident bytes of [data, data + bytes), by page.
std::size_t resident_bytes(const void* data, std::size_t bytes) {
  if (bytes == 0) return 0;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
  std::vector<unsigned char> in((end - begin + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0) return 0;
  std::size_t pages = 0;
  for (const unsigned char v : in) pages += v & 1;
  return pages * page;
}

// The scan of an open: the previous document's pages go back to the system first (as a table
// that large is mapped afresh in the app), so that faulting in the tables is part of the time.
// `resident_per_byte` is what the tables hold resident afterwards, per input byte.
void BM_scan_fresh(benchmark::State& state, corpus::Kind kind) {
  const std::string& text = corpus_text(kind);
  // One untimed open first: the pages it hands back are what the next open gets from the system.
  std::optional<dravik::ScanResult> result = dravik::scan_document(text);
  for (auto _ : state) {
    state.PauseTiming();
    result.reset();
    malloc_trim(0);
    state.ResumeTiming();
    result.emplace(dravik::scan_document(text));
    if (!result->ok()) {
      state.SkipWithError(result->error().message.c_str());
      return;
    }
  }
  const dravik::DocumentIndex& index = result->value();
  const std::size_t resident =
      resident_bytes(index.nodes.data(), index.nodes.capacity() * sizeof(dravik::Node)) +
      resident_bytes(index.line_starts.data(),
                     index.line_starts.capacity() * sizeof(std::uint32_t));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["nodes"] = static_cast<double>(index.nodes.size());
  state.counters["MB"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["resident_per_byte"] =
      static_cast<double>(resident) / static_cast<double>(text.size());
}
// The line table an open builds for every format, into fresh pages likewise.
void BM_line_starts_fresh(benchmark::State& state, corpus::Kind kind) {
  const std::string& text = corpus_text(kind);
  std::vector<std::uint32_t> starts = dravik::line_starts_of_text(text);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::uint32_t>().swap(starts);
    malloc_trim(0);
    state.ResumeTiming();
    starts = dravik::line_starts_of_text(text);
    benchmark::DoNotOptimize(starts.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["lines"] = static_cast<double>(starts.size());
}
BENCHMARK_CAPTURE(BM_line_starts_fresh, events, corpus::Kind::events)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_line_starts_fresh, indented, corpus::Kind::indented)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_scan_fresh, events, corpus::Kind::events)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_scan_fresh, pretty, corpus::Kind::pretty)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_scan_fresh, indented, corpus::Kind::indented)->Unit(benchmark::kMillisecond);

// A lines export's copy of a document: its text without the white space between tokens, into a
// buffer reserved once; `pretty_copy` is the plain copy that the JSON form makes.
void BM_without_white_space(benchmark::State& state, corpus::Kind kind, bool plain_copy) {
  const std::string& text = corpus_text(kind);
  std::string out(text.size(), '\0');  // its pages resident before the first timed copy
  for (auto _ : state) {
    out.clear();
    if (plain_copy) {
      out += text;
    } else {
      dravik::append_without_white_space(out, text);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["kept"] = static_cast<double>(out.size()) / static_cast<double>(text.size());
}
BENCHMARK_CAPTURE(BM_without_white_space, events, corpus::Kind::events, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_without_white_space, strings, corpus::Kind::strings, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_without_white_space, pretty, corpus::Kind::pretty, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_without_white_space, indented, corpus::Kind::indented, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_without_white_space, pretty_copy, corpus::Kind::pretty, true)
    ->Unit(benchmark::kMillisecond);

void BM_scan_document_file(benchmark::State& state) {
  static const std::string text = [] {
    std::ifstream in(std::getenv("DRAVIK_BENCH_FILE"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  scan_text(state, text);
}

// Registered only when a file is named, so the default run stays self-contained.
const bool file_registered = [] {
  if (std::getenv("DRAVIK_BENCH_FILE") != nullptr) {
    benchmark::RegisterBenchmark("BM_scan_document/file", BM_scan_document_file)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// A scanned document with the containers above `depth` expanded, and its number of rows.
struct ExpandedDocument {
  std::string text;
  dravik::DocumentIndex index;
  dravik::ExpandedSet expanded;
  std::uint64_t total = 0;
};

ExpandedDocument expand(std::string text, std::uint32_t depth) {
  ExpandedDocument d;
  d.text = std::move(text);
  d.index = std::move(dravik::scan_document(d.text)).value();
  d.expanded.reserve(d.index.nodes.size());
  for (std::uint32_t id = 0; id < d.index.nodes.size(); ++id) {
    const dravik::Node& node = d.index.nodes[id];
    if (dravik::is_container(node.kind()) && dravik::depth_of(d.index.nodes, id) < depth) {
      d.expanded.insert(id);
    }
  }
  d.total = dravik::tree_window(d.index.nodes, d.expanded, 0, 0).total;
  return d;
}

// Exactly one million nodes: arrays of small objects, every container expanded.
const ExpandedDocument& expanded_document() {
  static const ExpandedDocument doc = [] {
    // Root array of 99,999 objects of 9 members (one a two-element array): 1 + 99,999 * 10 +
    // padding scalars to reach 1,000,000 nodes exactly.
    std::string t = "[";
    std::size_t nodes = 1;
    for (int i = 0; nodes + 12 <= 1'000'000; ++i) {
      if (i > 0) t += ',';
      t.append(R"({"id":)").append(std::to_string(i));
      t.append(R"(,"name":"item","ok":true,"v":1.5,"tags":["a","b"],"n":null,"w":"x","z":0})");
      nodes += 1 + 8 + 2;
    }
    for (; nodes < 1'000'000; ++nodes) t += ",0";
    t += "]";
    return expand(std::move(t), UINT32_MAX);
  }();
  return doc;
}

void BM_tree_row(benchmark::State& state) {
  const ExpandedDocument& doc = expanded_document();
  const auto count = static_cast<std::uint32_t>(doc.index.nodes.size());
  std::uint32_t id = 0;
  for (auto _ : state) {
    dravik::TreeRow row = dravik::tree_row(doc.index, doc.text, id);
    benchmark::DoNotOptimize(row);
    id = (id + 7919) % count;
  }
}
BENCHMARK(BM_tree_row);

void BM_node_by_pointer(benchmark::State& state) {
  const ExpandedDocument& doc = expanded_document();
  // A member of the last object of the root array: the array step walks ~90,000 siblings.
  const std::vector<std::uint32_t> items = dravik::children_of(doc.index.nodes, 0);
  std::size_t last = items.size() - 1;
  while (doc.index.nodes[items[last]].kind() != dravik::NodeKind::object) --last;
  std::string pointer(1, '/');
  pointer.append(std::to_string(last)).append("/tags/1");
  if (!dravik::node_by_pointer(doc.index.nodes, doc.text, pointer)) {
    state.SkipWithError("pointer does not resolve");
    return;
  }
  for (auto _ : state) {
    std::optional<std::uint32_t> id = dravik::node_by_pointer(doc.index.nodes, doc.text, pointer);
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_node_by_pointer);

void BM_node_paths(benchmark::State& state) {
  const ExpandedDocument& doc = expanded_document();
  const auto id = static_cast<std::uint32_t>(doc.index.nodes.size() / 2);
  for (auto _ : state) {
    dravik::NodePaths p = dravik::node_paths(doc.index.nodes, doc.text, id);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_node_paths);

}  // namespace
