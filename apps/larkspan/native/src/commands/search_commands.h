// "run_search": key and value search over a parsed JSON document.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "commands/args.h"
#include "commands/handler.h"
#include "dravik/search.h"
#include "json/value.h"

namespace larkspan::commands {

CommandBody run_search;

// Decodes the `options` argument, an object of the eight members (any order, subtree_root
// optional) or an array of the eight values in member order. The error is the detail that the
// argument error carries.
//
// `source`, when given, is the JSON text that `value` was read from. The object form is then
// walked member by member as it was sent, so a name met a second time fails with
// "duplicate field `{}`" before its value is looked at; the in-memory value alone has already
// folded a repeated name into one member.
support::Result<dravik::SearchOptions> decode_search_options(
    const json::Value& value, std::optional<std::string_view> source = std::nullopt);

// An engine result and how long the engine call took.
template <typename T>
struct Timed {
  T result;
  std::uint64_t ms = 0;  // whole milliseconds on the monotonic clock, rounded down
};

// Runs `call`, which answers a support::Result, and measures only that call; an error passes
// through.
template <typename Call>
auto timed(Call&& call) {
  using T = std::remove_cvref_t<decltype(call().value())>;
  using Out = support::Result<Timed<T>>;
  const auto start = std::chrono::steady_clock::now();
  auto result = call();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  if (!result.ok()) return Out(support::error(std::move(result).error()));
  return Out(Timed<T>{std::move(result).value(), ms});
}

}  // namespace larkspan::commands
