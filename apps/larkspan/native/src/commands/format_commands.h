// Turning documents into text and text into files: "format_document", "export_query",
// "save_text".
#pragma once

#include <cstdint>
#include <string_view>

#include "commands/args.h"
#include "commands/handler.h"

namespace larkspan::commands {

// Most rows one export writes; the cut carries no mark.
inline constexpr std::uint64_t kExportRowCap = 1'000'000;

CommandBody format_document;
CommandBody export_query;
CommandBody save_text;

}  // namespace larkspan::commands
