// larkspan::AppHandle over the shell's application handle: what commands and the host use.
#pragma once

#include "host/app_handle.h"
#include "shell/app.h"

namespace larkspan::lib {

class ShellAppHandle final : public AppHandle {
 public:
  explicit ShellAppHandle(shell::AppHandle app) : app_(std::move(app)) {}

  support::Result<std::filesystem::path> app_config_dir() const override;
  void emit(std::string_view event, std::string_view payload_json) const override;
  support::Status write_clipboard(std::string text) const override;

 private:
  shell::AppHandle app_;
};

}  // namespace larkspan::lib
