// "run_search": key and value search over a parsed JSON document.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "commands/args.h"
#include "commands/handler.h"
#include "dravik/search.h"
#include "json/value.h"

namespace larkspan::commands {

Reply run_search(AppState& state, const AppHandle& app, Args& args);

// Decodes the `options` argument, an object of the eight members (any order, subtree_root
// optional) or an array of the eight values in member order. The error is the detail that the
// argument error carries.
support::Result<dravik::SearchOptions> decode_search_options(const json::Value& value);

// Whole milliseconds on the monotonic clock since `start`, rounded down.
inline std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace larkspan::commands
