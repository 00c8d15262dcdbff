// The shell's command handler over the program's: one command of the page, answered.
#pragma once

#include <string>
#include <vector>

#include "host/app_handle.h"
#include "shell/app.h"
#include "state/app_state.h"

namespace larkspan::lib {

// Runs the command `call` names through invoke_handler and answers its responder with the reply
// or the error text. False when the name is not a program command.
bool run_program_command(AppState& state, const AppHandle& app, shell::Invocation& call);

// The commands the shell runs on its thread for long commands (Builder::long_commands).
// Opening parses the whole text, seconds for a big file: meanwhile the other tabs' commands are
// answered. A command can only name a document once its open has answered, and opens keep their
// order among themselves (dropped files open as tabs in drop order).
std::vector<std::string> long_commands();

}  // namespace larkspan::lib
