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
// Opening, editing and reloading parse the whole text, seconds for a big one: meanwhile the
// other tabs' commands are answered. A command can only name a document once its open has
// answered; the four keep their order among themselves (dropped files open as tabs in drop
// order, and of two edits of a document the later one stays). An edit or reload puts its new
// contents in at once under the store's lock, so a command of the same document sees either the
// old contents or the new ones.
std::vector<std::string> long_commands();

}  // namespace larkspan::lib
