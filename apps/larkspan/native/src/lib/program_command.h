// The shell's command handler over the program's: one command of the page, answered.
#pragma once

#include "host/app_handle.h"
#include "shell/app.h"
#include "state/app_state.h"

namespace larkspan::lib {

// Runs the command `call` names through invoke_handler and answers its responder with the reply
// or the error text. False when the name is not a program command.
bool run_program_command(AppState& state, const AppHandle& app, shell::Invocation& call);

}  // namespace larkspan::lib
