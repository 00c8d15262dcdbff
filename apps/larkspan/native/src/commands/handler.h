// The one entry through which every program command reaches the native half.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace larkspan {

class AppState;
class AppHandle;
class Args;

// A command's answer: the JSON reply text, or the error text.
using Reply = support::Result<std::string>;

// What every command body is; the command headers declare theirs as `CommandBody name;` and the
// definitions spell the parameters out.
using CommandBody = Reply(AppState& state, const AppHandle& app, Args& args);

// Selects the command `name` (compared byte for byte), decodes its arguments from the JSON
// object text `args_json` and runs it. Returns nullopt when `name` is not a program command; the
// caller then answers "Command {} not found". Never throws.
std::optional<Reply> invoke_handler(AppState& state, const AppHandle& app, std::string_view name,
                                    std::string_view args_json);

// How the window shell runs a command: whether on its thread for long commands, and the
// argument members whose values are the ids of the documents it works on (the commands of one
// document keep the order the page sent them in).
struct CommandRoute {
  std::string_view name;
  bool long_command;
  std::span<const std::string_view> documents;
};

// Every program command's route, in table order.
std::vector<CommandRoute> command_routes();

// The names of every program command, in table order (for tests and checks that walk them all).
std::vector<std::string_view> command_names();

}  // namespace larkspan
