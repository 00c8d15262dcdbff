// Reading and writing speed of the in-memory value on the shared corpora, and its memory per byte
// of text (the counter `bytes_per_byte`: Document::memory_bytes() / text size).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "corpus.h"
#include "json/value.h"
#include "json/writer.h"

namespace {

constexpr std::size_t kCorpusBytes = 32u << 20;

const std::string& corpus_text(corpus::Kind kind) {
  static std::string texts[4];
  std::string& text = texts[static_cast<int>(kind)];
  if (text.empty()) text = corpus::generate(kind, kCorpusBytes);
  return text;
}

void BM_read_value(benchmark::State& state, corpus::Kind kind) {
  const std::string& text = corpus_text(kind);
  std::size_t memory = 0;
  std::size_t values = 0;
  for (auto _ : state) {
    auto doc = json::read(text);
    if (!doc.ok()) {
      state.SkipWithError(doc.error().c_str());
      return;
    }
    memory = doc->memory_bytes();
    values = doc->value_count();
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes_per_byte"] = static_cast<double>(memory) / static_cast<double>(text.size());
  state.counters["values"] = static_cast<double>(values);
}

void write_events(benchmark::State& state, bool pretty) {
  const std::string& text = corpus_text(corpus::Kind::events);
  auto doc = json::read(text);
  if (!doc.ok()) {
    state.SkipWithError(doc.error().c_str());
    return;
  }
  const auto write = [&](std::string& out) {
    out.clear();
    if (pretty) {
      json::write_pretty(out, doc->root());
    } else {
      json::write_compact(out, doc->root());
    }
  };
  // One untimed write first: the figure is the writer's, not the first touch of fresh pages
  // (which costs far more on some virtual machines than the writing itself).
  std::string out;
  write(out);
  for (auto _ : state) {
    write(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

void BM_write_pretty(benchmark::State& state) {
  write_events(state, true);
}
void BM_write_compact(benchmark::State& state) {
  write_events(state, false);
}

// The pretty form in 1 MiB pieces, as a save streams it into a file: no buffer of the whole text.
void BM_write_pieces_pretty(benchmark::State& state) {
  const std::string& text = corpus_text(corpus::Kind::events);
  auto doc = json::read(text);
  if (!doc.ok()) {
    state.SkipWithError(doc.error().c_str());
    return;
  }
  std::size_t written = 0;
  for (auto _ : state) {
    written = 0;
    json::write_pieces(doc->root(), true, std::size_t{1} << 20, [&](std::string_view piece) {
      benchmark::DoNotOptimize(piece.data());
      written += piece.size();
      return true;
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

const bool registered = [] {
  for (const auto kind :
       {corpus::Kind::events, corpus::Kind::numbers, corpus::Kind::strings, corpus::Kind::pretty}) {
    const std::string name = "BM_read_value/" + std::string(corpus::name(kind));
    benchmark::RegisterBenchmark(name.c_str(), BM_read_value, kind)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK(BM_write_pretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_compact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_pieces_pretty)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
