// "run_query": a JSONPath query on a document's in-memory value, answered as tree rows.
#pragma once

#include <cstdint>

#include "commands/args.h"
#include "commands/handler.h"

namespace larkspan::commands {

// Most rows one query answers, whatever its limit asks; a limit of 0 means 1.
inline constexpr std::uint64_t kQueryRowCap = 50000;

CommandBody run_query;

}  // namespace larkspan::commands
