// The command table and the one entry every program command goes through.
//
// Each command is a function
//     Reply body(AppState& state, const AppHandle& app, Args& args);
// declared in its unit's header (commands/<unit>.h). It decodes its arguments from `args` in
// its table order (see args.h; the first failure is the reply), runs, and returns the JSON reply
// text or the error text. To add a command, declare its body and add one line {name, body,
// where it runs, the members naming its documents} to kCommands below; names are matched byte
// for byte, and the order of the table does not matter.
// Then add its typed call to ui/src/native/commands.ts: scripts/check-commands.sh fails while the
// two lists differ.
//
// Casing: the arguments are the top-level members of the payload object, in camel case
// (`nodeId`, `startLine`, `leftId`); the members of an object inside an argument or a reply are
// in snake case (`in_keys`, `subtree_root`, `cut_bytes`), as the page's types spell them.
//
// invoke_handler never throws: an exception escaping a body (out of memory included) becomes the
// call's error text, and a lock held at that moment is left poisoned (see state/guarded.h).
#include "commands/handler.h"

#include <array>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "commands/args.h"
#include "commands/diff_commands.h"
#include "commands/document_commands.h"
#include "commands/format_commands.h"
#include "commands/jsonl_commands.h"
#include "commands/open_commands.h"
#include "commands/query_commands.h"
#include "commands/raw_lines.h"
#include "commands/search_commands.h"
#include "commands/store_commands.h"
#include "commands/tree_commands.h"
#include "state/app_state.h"

namespace larkspan {
namespace {

using Body = CommandBody*;

// Opening, editing and reloading parse a whole text, seconds for a big one: they run on the
// shell's thread for long commands, so that the other documents' commands are answered
// meanwhile. Every other command runs in turn on the commands thread.
enum class Runs : bool { in_turn, long_thread };

// The argument members whose values are the ids of the documents a command works on: the shell
// keeps the commands of one document in the order the page sent them, whichever thread runs
// them. They must be the members the body decodes as document ids.
constexpr std::string_view kById[] = {"id"};
constexpr std::string_view kByIds[] = {"leftId", "rightId"};
constexpr std::span<const std::string_view> kNoDocument;

struct Command {
  std::string_view name;
  Body body;
  Runs runs;
  std::span<const std::string_view> documents;
};

constexpr Command kCommands[] = {
    {"open_document", commands::open_document, Runs::long_thread, kNoDocument},
    {"open_text", commands::open_text, Runs::long_thread, kNoDocument},
    {"update_text", commands::update_text, Runs::long_thread, kById},
    {"close_document", commands::close_document, Runs::in_turn, kById},
    {"reload_document", commands::reload_document, Runs::long_thread, kById},
    {"get_metadata", commands::get_metadata, Runs::in_turn, kById},
    {"get_tree_window", commands::get_tree_window, Runs::in_turn, kById},
    {"set_node_expanded", commands::set_node_expanded, Runs::in_turn, kById},
    {"set_subtree_expanded", commands::set_subtree_expanded, Runs::in_turn, kById},
    {"expand_to_depth", commands::expand_to_depth, Runs::in_turn, kById},
    {"collapse_all", commands::collapse_all, Runs::in_turn, kById},
    {"get_node_value", commands::get_node_value, Runs::in_turn, kById},
    {"get_node_path", commands::get_node_path, Runs::in_turn, kById},
    {"reveal_node", commands::reveal_node, Runs::in_turn, kById},
    {"reveal_tree_window", commands::reveal_tree_window, Runs::in_turn, kById},
    {"get_raw_lines", commands::get_raw_lines, Runs::in_turn, kById},
    {"run_search", commands::run_search, Runs::in_turn, kById},
    {"run_query", commands::run_query, Runs::in_turn, kById},
    {"format_document", commands::format_document, Runs::in_turn, kById},
    {"export_query", commands::export_query, Runs::in_turn, kById},
    {"save_text", commands::save_text, Runs::in_turn, kNoDocument},
    {"run_diff", commands::run_diff, Runs::in_turn, kByIds},
    {"jsonl_fields", commands::jsonl_fields, Runs::in_turn, kById},
    {"jsonl_fields_page", commands::jsonl_fields_page, Runs::in_turn, kById},
    {"jsonl_window", commands::jsonl_window, Runs::in_turn, kById},
    {"recent_list", commands::recent_list, Runs::in_turn, kNoDocument},
    {"recent_add", commands::recent_add, Runs::in_turn, kNoDocument},
    {"recent_remove", commands::recent_remove, Runs::in_turn, kNoDocument},
    {"recent_toggle_pin", commands::recent_toggle_pin, Runs::in_turn, kNoDocument},
    {"recent_clear", commands::recent_clear, Runs::in_turn, kNoDocument},
    {"settings_load", commands::settings_load, Runs::in_turn, kNoDocument},
    {"settings_save", commands::settings_save, Runs::in_turn, kNoDocument},
    {"session_load", commands::session_load, Runs::in_turn, kNoDocument},
    {"session_save", commands::session_save, Runs::in_turn, kNoDocument},
    {"set_query_limit", commands::set_query_limit, Runs::in_turn, kNoDocument},
};

const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

Reply failure(std::string_view name, const char* what) noexcept {
  try {
    return support::error("command " + std::string(name) + " failed: " + what);
  } catch (...) {
    return support::error("out of memory");
  }
}

}  // namespace

std::optional<Reply> invoke_handler(AppState& state, const AppHandle& app, std::string_view name,
                                    std::string_view args_json) {
  const Command* command = find_command(name);
  if (command == nullptr) return std::nullopt;
  try {
    Args args(command->name, args_json);
    return command->body(state, app, args);
  } catch (const std::bad_alloc&) {
    return Reply(support::error("out of memory"));  // short enough to need no allocation
  } catch (const std::exception& e) {
    return failure(name, e.what());
  } catch (...) {
    return failure(name, "unknown exception");
  }
}

std::vector<CommandRoute> command_routes() {
  std::vector<CommandRoute> routes;
  routes.reserve(std::size(kCommands));
  for (const Command& command : kCommands) {
    routes.push_back({command.name, command.runs == Runs::long_thread, command.documents});
  }
  return routes;
}

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  names.reserve(std::size(kCommands));
  for (const Command& command : kCommands) names.push_back(command.name);
  return names;
}

}  // namespace larkspan
