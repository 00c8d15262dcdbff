// The yardstick for the scanner: simdjson's DOM parse of the very corpora (and DRAVIK_BENCH_FILE)
// that BM_scan_document reads, in the same run. Built only where libsimdjson-dev is installed;
// the product never links it.
#if defined(LARKSPAN_HAVE_SIMDJSON)
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "corpus.h"

namespace {

// Corpus size in bytes from DRAVIK_BENCH_MB, shifted left by 20 so the number counts mebibytes;
// unset, zero, negative or non-numeric values (atol gives 0) fall back to 64, so "128" gives
// 134217728 bytes.
std::size_t corpus_bytes() {
  const char* mb = std::getenv("DRAVIK_BENCH_MB");
  const long value = mb != nullptr ? std::atol(mb) : 0;
  return static_cast<std::size_t>(value > 0 ? value : 64) << 20;
}

// The parser is sized for this document once, before timing, so every timed parse reuses its
// buffers; a failed allocation or a rejected warm-up parse skips the benchmark before any
// iteration runs.
void parse_dom(benchmark::State& state, const simdjson::padded_string& text) {
  simdjson::dom::parser parser;
  if (parser.allocate(text.size()) != simdjson::SUCCESS) {
    state.SkipWithError("cannot allocate the parser");
    return;
  }
  // One untimed parse first, as the scanner's benchmark does, so that the parser's buffers are
  // already faulted in.
  if (simdjson::dom::element warm; parser.parse(text).get(warm) != simdjson::SUCCESS) {
    state.SkipWithError("simdjson rejected the document");
    return;
  }
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) {
      state.SkipWithError("simdjson rejected the document");
      return;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // The label names the implementation simdjson picked at run time for this CPU, so results from
  // different machines can be told apart.
  state.SetLabel(simdjson::get_active_implementation()->name());
}

void BM_simdjson_dom(benchmark::State& state, corpus::Kind kind) {
  // Each corpus kind is generated once and kept for the life of the process, so repeated or
  // interleaved runs of one capture reuse the same padded copy instead of generating it again.
  static std::map<corpus::Kind, simdjson::padded_string> cache;
  auto it = cache.find(kind);
  if (it == cache.end()) {
    it = cache.emplace(kind, simdjson::padded_string(corpus::generate(kind, corpus_bytes()))).first;
  }
  parse_dom(state, it->second);
}
BENCHMARK_CAPTURE(BM_simdjson_dom, events, corpus::Kind::events)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_simdjson_dom, numbers, corpus::Kind::numbers)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_simdjson_dom, strings, corpus::Kind::strings)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_simdjson_dom, pretty, corpus::Kind::pretty)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_simdjson_dom, indented, corpus::Kind::indented)->Unit(benchmark::kMillisecond);

// Runs during static initialisation, before main reads the flags, and registers the file benchmark
// only if DRAVIK_BENCH_FILE is set then; the flag itself exists only to make this initialiser run.
const bool file_registered = [] {
  if (std::getenv("DRAVIK_BENCH_FILE") != nullptr) {
    benchmark::RegisterBenchmark("BM_simdjson_dom/file", [](benchmark::State& state) {
      // The file is read once, on the benchmark's first run; an unreadable path gives empty text
      // here rather than an error, leaving the parse to judge it.
      static const simdjson::padded_string text = [] {
        std::ifstream in(std::getenv("DRAVIK_BENCH_FILE"), std::ios::binary);
        return simdjson::padded_string(std::string(std::istreambuf_iterator<char>(in), {}));
      }();
      parse_dom(state, text);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
#endif
