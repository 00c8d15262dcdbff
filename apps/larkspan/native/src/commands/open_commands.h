// "open_document", "open_text", "update_text" and "reload_document".
#pragma once

#include "commands/args.h"
#include "commands/handler.h"

namespace larkspan::commands {

Reply open_document(AppState& state, const AppHandle& app, Args& args);
Reply open_text(AppState& state, const AppHandle& app, Args& args);
Reply update_text(AppState& state, const AppHandle& app, Args& args);
Reply reload_document(AppState& state, const AppHandle& app, Args& args);

}  // namespace larkspan::commands
