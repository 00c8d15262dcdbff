// Structural diff of two event documents (DRAVIK_BENCH_MB each, default 64) that differ in a
// share of their scalar values, by index and by the member "id". At 1 % the difference count
// passes the entry limit about halfway through; at 0.01 % the walk covers both documents.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "corpus.h"
#include "dravik/diff.h"
#include "dravik/index.h"
#include "json/value.h"

namespace {

// A different token of the same kind: the last digit of a number bumped, the first letter or
// digit of a string rotated, a boolean flipped, null made 0.
std::string altered(std::string_view token, dravik::NodeKind kind) {
  std::string out(token);
  auto rotate = [](char& c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 1) % 26);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 1) % 26);
    if (c >= '0' && c <= '9') c = static_cast<char>('0' + (c - '0' + 1) % 10);
  };
  switch (kind) {
    case dravik::NodeKind::number:
      rotate(out.back());
      break;
    case dravik::NodeKind::string:
      if (out.size() > 2 && out[1] != '\\') rotate(out[1]);
      break;
    case dravik::NodeKind::boolean:
      return std::string(token == "true" ? "false" : "true");
    default:
      return std::string("0");
  }
  return out;
}

// `text` with every `per`-th scalar value altered (event ids excepted, so that by-key pairing
// stays meaningful).
std::string perturbed(const std::string& text, std::size_t per) {
  const dravik::DocumentIndex index = std::move(dravik::scan_document(text)).value();
  std::string out;
  out.reserve(text.size() + text.size() / 64);
  std::size_t copied = 0;
  std::size_t scalars = 0;
  for (const dravik::Node& node : index.nodes) {
    if (dravik::is_container(node.kind())) continue;
    const bool event_id = node.key.is_key() && index.nodes[node.parent].parent == 0 &&
                          text.compare(node.key.key_start(), 4, "\"id\"") == 0;
    if (event_id || ++scalars % per != 0) continue;
    out.append(text, copied, node.start - copied);
    out += altered(std::string_view(text).substr(node.start, node.end - node.start), node.kind());
    copied = node.end;
  }
  out.append(text, copied);
  return out;
}

struct Pair {
  std::string left_text;
  std::string right_text;
  json::Document left;
  json::Document right;
};

const Pair& documents(std::size_t per) {
  static std::map<std::size_t, Pair> cache;
  auto it = cache.find(per);
  if (it != cache.end()) return it->second;
  const char* mb = std::getenv("DRAVIK_BENCH_MB");
  const long value = mb != nullptr ? std::atol(mb) : 0;
  Pair& p = cache[per];
  p.left_text = corpus::generate(corpus::Kind::events,
                                 static_cast<std::size_t>(value > 0 ? value : 64) << 20);
  p.right_text = perturbed(p.left_text, per);
  p.left = std::move(json::read(p.left_text)).value();
  p.right = std::move(json::read(p.right_text)).value();
  return p;
}

void BM_diff(benchmark::State& state, std::size_t per, bool by_key) {
  const Pair& p = documents(per);
  const dravik::ArrayMode mode =
      by_key ? dravik::ArrayMode::by_key("id") : dravik::ArrayMode::by_index();
  dravik::DiffResult result;
  for (auto _ : state) {
    result = dravik::diff_documents(p.left.root(), p.right.root(), mode);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * (p.left_text.size() + p.right_text.size())));
  state.counters["entries"] = static_cast<double>(result.entries.size());
  state.counters["truncated"] = result.truncated ? 1 : 0;
}

BENCHMARK_CAPTURE(BM_diff, by_index, 100, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_diff, by_key, 100, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_diff, by_index_sparse, 10000, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_diff, by_key_sparse, 10000, true)->Unit(benchmark::kMillisecond);

}  // namespace
