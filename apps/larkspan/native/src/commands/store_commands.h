// The store commands (settings, session, recent files) and the size limit of in-memory values.
#pragma once

#include "commands/args.h"
#include "commands/handler.h"

namespace larkspan::commands {

Reply settings_load(AppState& state, const AppHandle& app, Args& args);
Reply settings_save(AppState& state, const AppHandle& app, Args& args);
Reply session_load(AppState& state, const AppHandle& app, Args& args);
Reply session_save(AppState& state, const AppHandle& app, Args& args);
Reply recent_list(AppState& state, const AppHandle& app, Args& args);
Reply recent_add(AppState& state, const AppHandle& app, Args& args);
Reply recent_remove(AppState& state, const AppHandle& app, Args& args);
Reply recent_toggle_pin(AppState& state, const AppHandle& app, Args& args);
Reply recent_clear(AppState& state, const AppHandle& app, Args& args);
Reply set_query_limit(AppState& state, const AppHandle& app, Args& args);

}  // namespace larkspan::commands
