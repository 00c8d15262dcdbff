// JSON Lines on one very wide record: indexing and the field list of a text whose first line is
// an object of N members ("k0" to "kN-1") and whose second line is {"a":1}. The cost per member
// should stay flat as N grows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dravik/jsonl.h"

namespace {

std::string wide_text(std::size_t members) {
  std::string text = "{";
  for (std::size_t i = 0; i < members; ++i) {
    if (i > 0) text += ',';
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  text += "}\n{\"a\":1}\n";
  return text;
}

void BM_jsonl_index_wide(benchmark::State& state) {
  const std::string text = wide_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto records = dravik::index_json_lines(text);
    benchmark::DoNotOptimize(records);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_jsonl_fields_wide(benchmark::State& state) {
  const std::string text = wide_text(static_cast<std::size_t>(state.range(0)));
  const std::vector<dravik::JsonlRecord> records = dravik::index_json_lines(text);
  for (auto _ : state) {
    auto fields = dravik::jsonl_field_counts(text, records);
    benchmark::DoNotOptimize(fields);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_jsonl_index_wide)
    ->RangeMultiplier(2)
    ->Range(100'000, 800'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jsonl_fields_wide)
    ->RangeMultiplier(2)
    ->Range(100'000, 800'000)
    ->Unit(benchmark::kMillisecond);
