// System error texts as every message of the program shows them.
#pragma once

#include <string>
#include <system_error>

namespace larkspan::host {

// The system's description of `errnum` followed by " (os error {errnum})",
// e.g. "Permission denied (os error 13)".
std::string os_error_text(int errnum);
inline std::string os_error_text(const std::error_code& ec) {
  return os_error_text(ec.value());
}

}  // namespace larkspan::host
