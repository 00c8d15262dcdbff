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

Reply format_document(AppState& state, const AppHandle& app, Args& args);
Reply export_query(AppState& state, const AppHandle& app, Args& args);
Reply save_text(AppState& state, const AppHandle& app, Args& args);

}  // namespace larkspan::commands
