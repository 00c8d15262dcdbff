// The stored session's files, opened ahead while the window and its web view start, so that the
// page's restore finds them read and indexed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/app_state.h"

namespace larkspan::lib {

// The paths of the stored session `session_json` (the text of session.json): the strings of its
// member "paths", in order; none when the text is not such a session.
std::vector<std::string> session_paths(std::string_view session_json);

// The depth the tree view of a restored JSON file asks "expand_to_depth" for under the settings
// `settings_json` (the text of settings.json, or none when there is no such file), as the page
// takes them (PageSettings); none when such a file does not open in the tree view, or its view
// asks for nothing.
std::optional<std::uint32_t> tree_depth_ahead(std::optional<std::string_view> settings_json);

// Starts reading the files of the session stored for the application `identifier`, each with
// its tree expanded as the view will ask (tree_depth_ahead); nothing when there is none. Never
// fails: a file that cannot be read ahead is opened by the page as usual.
void open_session_ahead(AppState& state, std::string_view identifier);

}  // namespace larkspan::lib
