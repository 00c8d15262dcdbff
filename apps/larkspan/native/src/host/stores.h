// The view's settings and session stores in the configuration folder. The stores are opaque:
// the value the view saved is written as it came and handed back unread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "support/result.h"

namespace larkspan {
class AppHandle;
}

namespace larkspan::host {

inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kSessionFile = "session.json";
inline constexpr std::string_view kRecentFile = "recent.json";

// The path of `file_name` in the configuration folder, which is created (with every missing
// parent) on each call. Errors: "cannot resolve config dir: {}", "cannot create config dir: {}".
support::Result<std::filesystem::path> config_file_path(const AppHandle& app,
                                                        std::string_view file_name);

// The stored value as compact JSON text; none when the file is missing, unreadable or holds
// anything but one JSON value. Errors only from config_file_path.
support::Result<std::optional<std::string>> read_config_json(const AppHandle& app,
                                                             std::string_view file_name);

// Replaces the store with `value` written pretty (two-space indent, no final line break).
// Errors: those of config_file_path, "cannot write {file_name}: {}".
support::Status write_config_json(const AppHandle& app, std::string_view file_name,
                                  const json::Value& value);

// Command bodies: the reply JSON text or the error text.
support::Result<std::string> load_store(const AppHandle& app, std::string_view file_name);
support::Result<std::string> save_store(const AppHandle& app, std::string_view file_name,
                                        const json::Value& value);

// The whole file, or none when it cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace larkspan::host
