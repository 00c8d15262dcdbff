// "get_metadata" and "close_document".
#pragma once

#include "commands/args.h"
#include "commands/handler.h"

namespace larkspan::commands {

Reply get_metadata(AppState& state, const AppHandle& app, Args& args);
Reply close_document(AppState& state, const AppHandle& app, Args& args);

}  // namespace larkspan::commands
