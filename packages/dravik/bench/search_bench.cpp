// Search throughput over the generated events corpus (DRAVIK_BENCH_MB, default 64): one full
// pass over keys and values with a query that matches a handful of nodes, or most records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "corpus.h"
#include "dravik/index.h"
#include "dravik/search.h"

namespace {

struct Scanned {
  std::string text;
  dravik::DocumentIndex index;
};

const Scanned& scanned(corpus::Kind kind) {
  auto make = [](corpus::Kind k) {
    const char* mb = std::getenv("DRAVIK_BENCH_MB");
    const long value = mb != nullptr ? std::atol(mb) : 0;
    Scanned s;
    s.text = corpus::generate(k, static_cast<std::size_t>(value > 0 ? value : 64) << 20);
    s.index = std::move(dravik::scan_document(s.text)).value();
    return s;
  };
  if (kind == corpus::Kind::strings) {
    static const Scanned strings = make(kind);
    return strings;
  }
  static const Scanned events = make(corpus::Kind::events);
  return events;
}

void run_search(benchmark::State& state, corpus::Kind kind, std::string query, bool case_sensitive,
                bool regex, dravik::detail::SearchWay way) {
  const Scanned& doc = scanned(kind);
  dravik::SearchOptions options;
  options.query = std::move(query);
  options.in_keys = true;
  options.in_values = true;
  options.case_sensitive = case_sensitive;
  options.regex = regex;
  options.limit = std::numeric_limits<std::uint64_t>::max();
  std::size_t hits = 0;
  for (auto _ : state) {
    support::Result<dravik::SearchResult> result =
        dravik::detail::search_nodes_by(doc.index, doc.text, options, way);
    if (!result.ok()) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    hits = result->hits.size();
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.text.size()));
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["nodes"] = static_cast<double>(doc.index.nodes.size());
}

void BM_search(benchmark::State& state, std::string query, bool case_sensitive, bool regex) {
  run_search(state, corpus::Kind::events, std::move(query), case_sensitive, regex,
             dravik::detail::SearchWay::fastest);
}

// Plain-text searches through the narrower loops, and testing every node as patterns do: what
// the vector loops and the candidate scan each gain. On the strings corpus nearly every string
// holds an escape, so nearly every one is decoded and tested: the scan's worst case.
void BM_search_by(benchmark::State& state, corpus::Kind kind, std::string query,
                  bool case_sensitive, dravik::detail::SearchWay way) {
  run_search(state, kind, std::move(query), case_sensitive, false, way);
}

using dravik::detail::SearchWay;
BENCHMARK_CAPTURE(BM_search, plain, "u_4242", true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search, ignore_case, "U_4242", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search, regex, "^u_4242[0-9]?$", true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search, regex_ignore_case, "^U_4242[0-9]?$", false, true)
    ->Unit(benchmark::kMillisecond);
// A needle in most records (every "name" key): the scan hands over a candidate per record.
BENCHMARK_CAPTURE(BM_search, dense, "NAME", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search_by, sse2_plain, corpus::Kind::events, "u_4242", true, SearchWay::sse2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search_by, sse2_ignore_case, corpus::Kind::events, "U_4242", false,
                  SearchWay::sse2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search_by, portable_plain, corpus::Kind::events, "u_4242", true,
                  SearchWay::portable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search_by, portable_ignore_case, corpus::Kind::events, "U_4242", false,
                  SearchWay::portable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search_by, every_node_ignore_case, corpus::Kind::events, "U_4242", false,
                  SearchWay::every_node)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search_by, every_node_dense, corpus::Kind::events, "NAME", false,
                  SearchWay::every_node)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search_by, strings_ignore_case, corpus::Kind::strings, "Ordinary", false,
                  SearchWay::fastest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_search_by, strings_every_node_ignore_case, corpus::Kind::strings, "Ordinary",
                  false, SearchWay::every_node)
    ->Unit(benchmark::kMillisecond);

}  // namespace
