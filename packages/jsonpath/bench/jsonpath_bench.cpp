// Query throughput on generated documents, reported as matches per second.
#include <benchmark/benchmark.h>

#include <string>

#include "json/value.h"
#include "jsonpath/jsonpath.h"

namespace {

// A catalogue of `n` items, about 12 values each, prices spread over 0..99.99.
std::string catalogue(std::size_t n) {
  // Price text is (i × 37 mod 100) "." (i mod 100), e.g. i = 105 gives 3885 mod 100 = 85 and 105
  // mod 100 = 5, so "85.5".
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ',';
    s += "{\"id\":" + std::to_string(i) + ",\"price\":" + std::to_string(i * 37 % 100) + "." +
         std::to_string(i % 100) + ",\"name\":\"item " + std::to_string(i) +
         "\",\"tags\":[\"a\",\"b\"],\"meta\":{\"stock\":" + std::to_string(i % 7) +
         ",\"active\":" + (i % 3 ? "true" : "false") + "}}";
  }
  return s + "]";
}

struct Corpus {
  std::string text;
  json::Document doc;
};

// One document is kept in statics and rebuilt only when n differs from the previous call, so
// consecutive benchmarks of the same size share it.
const Corpus& corpus(std::size_t n) {
  static std::size_t made_n = 0;
  static Corpus c;
  if (made_n != n) {
    c.text = catalogue(n);
    auto d = json::read(c.text);
    // The generated text must parse; aborting avoids timing queries on an empty document.
    if (!d.ok()) std::abort();
    c.doc = std::move(d).value();
    made_n = n;
  }
  return c;
}

// The query is parsed once outside the timed loop; each iteration only evaluates, and with_paths
// also builds every path text, summing lengths so that work is not optimized away.
void run(benchmark::State& state, const char* query_text, std::size_t items, bool with_paths) {
  const Corpus& c = corpus(items);
  auto query = jsonpath::parse(query_text);
  if (!query.ok()) {
    state.SkipWithError("query does not parse");
    return;
  }
  std::size_t matches = 0;
  for (auto _ : state) {
    auto nodes = jsonpath::evaluate_nodes(*query, c.doc.root());
    if (!nodes.ok()) {
      state.SkipWithError(nodes.error().c_str());
      return;
    }
    if (with_paths) {
      std::size_t chars = 0;
      for (std::size_t i = 0; i < nodes->size(); ++i) chars += nodes->path_text(i).size();
      benchmark::DoNotOptimize(chars);
    }
    matches += nodes->size();
  }
  // kIsRate divides total matches by elapsed time; items processed are document items per
  // iteration, and "matches" is the average per iteration.
  state.counters["matches/s"] =
      benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items));
  state.counters["matches"] =
      static_cast<double>(matches) / static_cast<double>(state.iterations());
}

void BM_AllDescendants(benchmark::State& s) {
  run(s, "$..*", 100'000, false);
}
void BM_AllDescendantsWithPaths(benchmark::State& s) {
  run(s, "$..*", 100'000, true);
}
void BM_DescendantName(benchmark::State& s) {
  run(s, "$..price", 100'000, false);
}
void BM_FilterMillion(benchmark::State& s) {
  run(s, "$[?@.price < 10]", 1'000'000, false);
}
void BM_FilterMillionRegex(benchmark::State& s) {
  run(s, "$[?@.meta.active == true && search(@.name, '7$')]", 1'000'000, false);
}

// Times query parsing alone, in the default time unit.
void BM_Parse(benchmark::State& state) {
  for (auto _ : state) {
    auto q = jsonpath::parse("$.store.book[?@.price < 10 && match(@.title, 'A.*') || !@.isbn]..x");
    benchmark::DoNotOptimize(q);
  }
}

BENCHMARK(BM_AllDescendants)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllDescendantsWithPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescendantName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMillionRegex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse);

}  // namespace

BENCHMARK_MAIN();
