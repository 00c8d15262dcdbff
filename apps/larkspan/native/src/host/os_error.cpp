// The system's text for an errno value.
#include "host/os_error.h"

namespace larkspan::host {

std::string os_error_text(int errnum) {
  return std::system_category().message(errnum) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace larkspan::host
