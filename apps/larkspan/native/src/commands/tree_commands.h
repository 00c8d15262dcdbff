// The tree and node commands: paging visible rows, changing the expanded set, reading one node.
#pragma once

#include "commands/args.h"
#include "commands/handler.h"

namespace larkspan::commands {

// Largest page of rows "get_tree_window" answers.
inline constexpr std::uint64_t kTreePageCap = 5000;

Reply get_tree_window(AppState& state, const AppHandle& app, Args& args);
Reply set_node_expanded(AppState& state, const AppHandle& app, Args& args);
Reply set_subtree_expanded(AppState& state, const AppHandle& app, Args& args);
Reply expand_to_depth(AppState& state, const AppHandle& app, Args& args);
Reply collapse_all(AppState& state, const AppHandle& app, Args& args);
Reply get_node_value(AppState& state, const AppHandle& app, Args& args);
Reply get_node_path(AppState& state, const AppHandle& app, Args& args);
Reply reveal_node(AppState& state, const AppHandle& app, Args& args);

}  // namespace larkspan::commands
