// What the run's first page asks for at its start, answered before it asks: the window is slow
// to pass the page's first requests on, and the page waits for these before it shows anything.
#pragma once

#include <string>

#include "host/app_handle.h"
#include "state/app_state.h"

namespace larkspan::lib {

// The replies to the first page's start commands, as the page would get them now: "settings_load",
// "recent_list" and "session_load", then "open_document" for the stored session's paths in
// order, as long as each one's file has been read ahead and is ready (these documents are then
// open, and belong to the page as if it had asked); when all of them opened, the tree view the
// page shows first asks "expand_to_depth" and "get_tree_window" for its first rows, and those
// are answered too. In the form
//   {"replies":[{"cmd":NAME,"args":ARGS,"value":REPLY} or
//   {"cmd":NAME,"args":ARGS,"error":TEXT},...]}
// A reply longer than a small bound is left out, for the page to ask for; without the session's
// reply no file is opened.
std::string first_page_replies(AppState& state, const AppHandle& app);

}  // namespace larkspan::lib
