// The records view's commands: field names of a JSON Lines document and pages of its records.
#pragma once

#include <cstdint>
#include <span>

#include "commands/args.h"
#include "commands/handler.h"

namespace larkspan::commands {

// Most fields one "jsonl_fields_page" reply lists, whatever its `limit` asks for.
inline constexpr std::uint64_t kJsonlFieldPageCap = 1000;

CommandBody jsonl_fields;
// The fields whose name holds `filter` (case ignored; every field when it is empty), at most
// `limit` of them in order of first appearance, with the number that match and of all fields:
// {"fields":[{"name","count"}...],"matched":N,"total":N}. A record of a million names thus
// never sends them all through the bridge.
CommandBody jsonl_fields_page;
CommandBody jsonl_window;

// The 1-based line of the document on which the byte `offset` begins a line, found by bisection
// in the line-start table (entries below `offset` when no entry equals it; never 0).
std::uint32_t line_of_start(std::span<const std::uint32_t> line_starts, std::uint32_t offset);

}  // namespace larkspan::commands
