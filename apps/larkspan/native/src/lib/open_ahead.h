// The stored session's files, opened ahead while the window and its web view start, so that the
// page's restore finds them read and indexed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state/app_state.h"

namespace larkspan::lib {

// The paths of the stored session `session_json` (the text of session.json): the strings of its
// member "paths", in order; none when the text is not such a session.
std::vector<std::string> session_paths(std::string_view session_json);

// Starts reading the files of the session stored for the application `identifier`; nothing when
// there is none. Never fails: a file that cannot be read ahead is opened by the page as usual.
void open_session_ahead(AppState& state, std::string_view identifier);

}  // namespace larkspan::lib
