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

// Where the shell runs each program command (Builder::command_order), as the handler's table
// says. Opening, editing and reloading parse the whole text, seconds for a big one: meanwhile
// the other tabs' commands are answered. A command can only name a document once its open has
// answered; the long commands keep their order among themselves (dropped files open as tabs in
// drop order), and every command of a document keeps its place among that document's commands
// (a close sent after two edits runs after both). An edit or reload puts its new contents
// in at once under the store's lock, so a command of another thread sees either the old
// contents or the new ones.
std::vector<shell::CommandOrder> command_order();

}  // namespace larkspan::lib
