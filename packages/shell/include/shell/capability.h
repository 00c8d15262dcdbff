// Which of the shell's own operations a page may call. Program commands are never checked here.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace shell {

// The prefix that marks a command name as one of the shell's own operations, e.g.
// "shell:dialog.open"; every other name goes to the program's command handler.
inline constexpr std::string_view kOperationPrefix = "shell:";

// The permission that stands for the shell's default operations (read-only window, web view and
// application queries, paths, events, images, menus, tray and resource handles).
inline constexpr std::string_view kDefaultPermissions = "defaults";

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;  // window labels the capability applies to
  bool local_only = true;            // only pages served by the shell itself
  // Operation names ("dialog.open") or kDefaultPermissions.
  std::vector<std::string> permissions;
};

// Every operation name the shell knows, allowed or not.
std::span<const std::string_view> known_operations();
// The operations that kDefaultPermissions resolves to.
std::span<const std::string_view> default_operations();

class AccessControl {
 public:
  // Resolves the capabilities; an unknown permission name is an error.
  static support::Result<AccessControl> build(std::span<const Capability> capabilities);

  // Whether the page in window `window` (served locally when `local`) may call `operation`
  // (a name without kOperationPrefix). The error is the refusal text the page receives.
  support::Status check(std::string_view window, bool local, std::string_view operation) const;

  // The operations allowed to a local page of `window`.
  std::set<std::string> allowed(std::string_view window) const;

 private:
  struct Resolved {
    std::vector<std::string> windows;
    bool local_only = true;
    std::set<std::string, std::less<>> operations;
  };
  std::vector<Resolved> resolved_;
};

}  // namespace shell
