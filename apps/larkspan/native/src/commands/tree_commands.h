// The tree and node commands: paging visible rows, changing the expanded set, reading one node.
#pragma once

#include "commands/args.h"
#include "commands/handler.h"

namespace larkspan::commands {

CommandBody get_tree_window;
CommandBody set_node_expanded;
CommandBody set_subtree_expanded;
CommandBody expand_to_depth;
CommandBody collapse_all;
CommandBody get_node_value;
CommandBody get_node_path;
CommandBody reveal_node;
// Reveals a node and answers, in one reply, what the tree needs to show it selected: its visible
// row, the rows from `before` rows above it (at most `limit`, capped like a page), the number of
// visible rows, and the node's path and first `detailBytes` bytes of text.
CommandBody reveal_tree_window;

}  // namespace larkspan::commands
