// The application's identity: names the window and the configuration folder.
#pragma once

#include <string_view>

#include "larkspan_version.h"

namespace larkspan {

inline constexpr std::string_view kProductName = "Larkspan";
inline constexpr std::string_view kPackageName = "larkspan";
inline constexpr std::string_view kVersion = LARKSPAN_VERSION;
inline constexpr std::string_view kDescription =
    "A private desktop workspace for exploring, querying and comparing JSON.";
// Reverse-domain identifier; the configuration folder is named after it.
inline constexpr std::string_view kAppIdentifier = "app.larkspan.desktop";

}  // namespace larkspan
