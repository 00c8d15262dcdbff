// Any bytes as a query: parsing never crashes, and a query that parses evaluates on a small
// fixed document without crashing (under tight limits, so each input stays fast).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/value.h"
#include "jsonpath/jsonpath.h"

namespace {

constexpr std::string_view kDocument = R"({
  "store": {"book": [
    {"category": "reference", "author": "Nigel Rees", "title": "Sayings", "price": 8.95},
    {"category": "fiction", "author": "Evelyn", "title": "Sword", "price": 12.99, "isbn": "0-553"},
    {"category": "fiction", "title": "Moby \u00e9", "price": 8.99e0, "tags": ["a", "b", "a\nb"]}
  ], "bicycle": {"color": "red", "price": 19.95, "gears": null, "ok": true}},
  "n": [0, -0, 1.0, 1e400, -1e-400, 18446744073709551615, 9007199254740993],
  "e": [[], {}, [[[[1]]]], {"": {"'\\\"": 2}}], "s": "\u0000x\uD83D\uDE00"
})";

const json::Document& document() {
  static const json::Document doc = [] {
    auto d = json::read(kDocument);
    if (!d.ok()) std::abort();
    return std::move(d).value();
  }();
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto query = jsonpath::parse(text);
  if (!query.ok()) {
    if (query.error().position > size) std::abort();
    return 0;
  }
  jsonpath::EvalOptions options;
  options.max_nodes = 100'000;
  options.max_work = 1'000'000;
  auto nodes = jsonpath::evaluate_nodes(*query, document().root(), options);
  if (nodes.ok()) {
    for (std::size_t i = 0; i < nodes->size(); ++i) (void)nodes->path_text(i);
    // Keeping fewer nodes keeps the first ones, and counts all.
    options.max_kept = nodes->size() / 2;
    auto some = jsonpath::evaluate_nodes(*query, document().root(), options);
    if (!some.ok() || some->count() != nodes->count() || some->size() != options.max_kept)
      std::abort();
    for (std::size_t i = 0; i < some->size(); ++i) {
      if (some->path_text(i) != nodes->path_text(i) || !(some->value(i) == nodes->value(i)))
        std::abort();
    }
  }
  return 0;
}
