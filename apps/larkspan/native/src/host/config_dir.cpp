// The configuration folder under the XDG base directory.
#include "host/config_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace larkspan::host {
namespace {

std::string env_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// $HOME when set and not empty, else the home folder of the account record.
std::string home_folder() {
  std::string home = env_value("HOME");
  if (!home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

support::Result<std::filesystem::path> config_dir_for(std::string_view identifier) {
  // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and is ignored.
  std::filesystem::path base(env_value("XDG_CONFIG_HOME"));
  if (base.empty() || !base.is_absolute()) {
    std::string home = home_folder();
    if (home.empty()) return support::error("unknown path");
    base = std::filesystem::path(home) / ".config";
  }
  return base / std::filesystem::path(std::string(identifier));
}

}  // namespace larkspan::host
