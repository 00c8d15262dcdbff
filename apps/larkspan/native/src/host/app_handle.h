// What the command layer and the host need of the running application, independent of the
// window shell: the configuration folder and event emission. The shell adapter in the app, the
// headless driver and the tests each provide one.
#pragma once

#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace larkspan {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The application's configuration folder (not created here).
  virtual support::Result<std::filesystem::path> app_config_dir() const = 0;

  // Sends `event` with a JSON payload text to the page's listeners. Callable from any thread;
  // never waits for the page.
  virtual void emit(std::string_view event, std::string_view payload_json) const = 0;
};

}  // namespace larkspan
