// The AppHandle over the window shell's own handle.
#include "lib/shell_app_handle.h"

#include "host/config_dir.h"

namespace larkspan::lib {

support::Result<std::filesystem::path> ShellAppHandle::app_config_dir() const {
  return host::config_dir_for(app_.identifier());
}

void ShellAppHandle::emit(std::string_view event, std::string_view payload_json) const {
  app_.emit(event, payload_json);
}

support::Status ShellAppHandle::write_clipboard(std::string text) const {
  app_.write_clipboard(std::move(text));
  return {};
}

}  // namespace larkspan::lib
