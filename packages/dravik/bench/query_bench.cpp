// JSONPath queries on the generated events corpus, the way "run_query" runs them: the value and
// the node table are built once, then each iteration evaluates and maps the first 5000 matches
// to rows. The `_fresh` variants hand the previous result's pages back to the system before each
// iteration, as the first query after an open gets them, so that faulting in the result's memory
// is part of the time; run on their own (--benchmark_filter=BM_run_jsonpath_fresh), their first
// iteration is the first query of the process, just after the value was built (`value_s`: how
// long that took). DRAVIK_BENCH_QUERY_MB sets the corpus size (default 64; at 1600 the process
// peaks at about 9 GB).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "corpus.h"
#include "dravik/index.h"
#include "dravik/query.h"

namespace {

struct QueryCorpus {
  std::string text;
  dravik::DocumentIndex index;
  json::Document value;
  double value_seconds = 0;  // building the value, into the process's fresh pages
};

const QueryCorpus& query_corpus() {
  static const QueryCorpus c = [] {
    const char* mb = std::getenv("DRAVIK_BENCH_QUERY_MB");
    const long value = mb != nullptr ? std::atol(mb) : 0;
    QueryCorpus out;
    out.text = corpus::generate(corpus::Kind::events,
                                static_cast<std::size_t>(value > 0 ? value : 64) << 20);
    out.index = std::move(dravik::scan_document(out.text)).value();
    const auto start = std::chrono::steady_clock::now();
    out.value = std::move(dravik::parse_value_for_query(out.text)).value();
    out.value_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
  }();
  return c;
}

support::Result<dravik::QueryResult> run(const QueryCorpus& c, const char* expression) {
  return dravik::run_jsonpath(c.index, c.text, c.value.root(), expression, 5000);
}

void report(benchmark::State& state, const QueryCorpus& c, std::uint64_t matches) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["values"] = static_cast<double>(c.value.value_count());
  state.counters["s/value"] = benchmark::Counter(
      static_cast<double>(c.value.value_count()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["MB"] = static_cast<double>(c.text.size()) / (1 << 20);
}

void BM_run_jsonpath(benchmark::State& state, const char* expression) {
  const QueryCorpus& c = query_corpus();
  std::uint64_t total = 0;
  for (auto _ : state) {
    auto result = run(c, expression);
    if (!result.ok()) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    total = result->total;
    benchmark::DoNotOptimize(result);
  }
  report(state, c, total);
}
BENCHMARK_CAPTURE(BM_run_jsonpath, descendant_id, "$..id")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_run_jsonpath, descendant_status, "$..request.status")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_run_jsonpath, descendant_filter, "$..[?@.status >= 500].path")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_run_jsonpath, wildcard_ids, "$[*].user.id")->Unit(benchmark::kMillisecond);

void BM_run_jsonpath_fresh(benchmark::State& state, const char* expression) {
  const QueryCorpus& c = query_corpus();
  std::optional<support::Result<dravik::QueryResult>> result;
  std::uint64_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    result.reset();
    malloc_trim(0);
    state.ResumeTiming();
    result.emplace(run(c, expression));
    if (!result->ok()) {
      state.SkipWithError(result->error().c_str());
      return;
    }
    total = (*result)->total;
  }
  report(state, c, total);
  state.counters["value_s"] = c.value_seconds;
}
BENCHMARK_CAPTURE(BM_run_jsonpath_fresh, descendant_id, "$..id")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_run_jsonpath_fresh, wildcard_ids, "$[*].user.id")
    ->Unit(benchmark::kMillisecond);

}  // namespace
