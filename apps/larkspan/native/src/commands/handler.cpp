// The command table and the one entry every program command goes through.
//
// Each command is a function
//     Reply body(AppState& state, const AppHandle& app, Args& args);
// declared in its unit's header (commands/<unit>.h). It decodes its arguments from `args` in
// its table order (see args.h; the first failure is the reply), runs, and returns the JSON reply
// text or the error text. To add a command, declare its body and add one line {name, body} to
// kCommands below; names are matched byte for byte, and the order of the table does not matter.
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

struct Command {
  std::string_view name;
  Body body;
};

constexpr Command kCommands[] = {
    {"open_document", commands::open_document},
    {"open_text", commands::open_text},
    {"update_text", commands::update_text},
    {"close_document", commands::close_document},
    {"reload_document", commands::reload_document},
    {"get_metadata", commands::get_metadata},
    {"get_tree_window", commands::get_tree_window},
    {"set_node_expanded", commands::set_node_expanded},
    {"set_subtree_expanded", commands::set_subtree_expanded},
    {"expand_to_depth", commands::expand_to_depth},
    {"collapse_all", commands::collapse_all},
    {"get_node_value", commands::get_node_value},
    {"get_node_path", commands::get_node_path},
    {"reveal_node", commands::reveal_node},
    {"reveal_tree_window", commands::reveal_tree_window},
    {"get_raw_lines", commands::get_raw_lines},
    {"run_search", commands::run_search},
    {"run_query", commands::run_query},
    {"format_document", commands::format_document},
    {"export_query", commands::export_query},
    {"save_text", commands::save_text},
    {"run_diff", commands::run_diff},
    {"jsonl_fields", commands::jsonl_fields},
    {"jsonl_fields_page", commands::jsonl_fields_page},
    {"jsonl_window", commands::jsonl_window},
    {"recent_list", commands::recent_list},
    {"recent_add", commands::recent_add},
    {"recent_remove", commands::recent_remove},
    {"recent_toggle_pin", commands::recent_toggle_pin},
    {"recent_clear", commands::recent_clear},
    {"settings_load", commands::settings_load},
    {"settings_save", commands::settings_save},
    {"session_load", commands::session_load},
    {"session_save", commands::session_save},
    {"set_query_limit", commands::set_query_limit},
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

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  names.reserve(std::size(kCommands));
  for (const Command& command : kCommands) names.push_back(command.name);
  return names;
}

}  // namespace larkspan
