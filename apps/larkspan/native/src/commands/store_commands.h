// The store commands (settings, session, recent files) and the size limit of in-memory values.
#pragma once

#include "commands/args.h"
#include "commands/handler.h"

namespace larkspan::commands {

CommandBody settings_load;
CommandBody settings_save;
CommandBody session_load;
CommandBody session_save;
CommandBody recent_list;
CommandBody recent_add;
CommandBody recent_remove;
CommandBody recent_toggle_pin;
CommandBody recent_clear;
CommandBody set_query_limit;

}  // namespace larkspan::commands
