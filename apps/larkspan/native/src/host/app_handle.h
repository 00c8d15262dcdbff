// What the command layer and the host need of the running application, independent of the
// window shell: the configuration folder, event emission and the clipboard. The shell adapter in
// the app, the headless driver and the tests each provide one.
#pragma once

#include <filesystem>
#include <string>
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

  // Puts `text` on the system clipboard, without the text passing through the page. Callable
  // from any thread; the clipboard holds the text once the main loop next runs. Fails where
  // there is no clipboard (the headless driver).
  virtual support::Status write_clipboard(std::string text) const {
    (void)text;
    return support::error("clipboard unavailable");
  }
};

}  // namespace larkspan
