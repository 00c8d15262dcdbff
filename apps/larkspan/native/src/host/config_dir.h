// Where the application keeps its own files: the per-user configuration folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace larkspan::host {

// The configuration folder of the application `identifier`: $XDG_CONFIG_HOME/<identifier> when
// that variable holds an absolute path, else <home>/.config/<identifier>, the home folder being
// $HOME when set and not empty, else the account's home folder. Fails with "unknown path" when no
// home folder is known. The folder is not created here.
support::Result<std::filesystem::path> config_dir_for(std::string_view identifier);

}  // namespace larkspan::host
