// Start-up timeline lines on stderr (see shell/trace.h).
#include "shell/trace.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace shell {

bool tracing() {
  static const bool on = [] {
    const char* value = std::getenv("SHELL_TRACE");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
  }();
  return on;
}

void trace(std::string_view step) {
  if (!tracing()) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(now).count();
  char stamp[48];
  const int n = std::snprintf(stamp, sizeof stamp, "shell-trace %.3f ", ms);
  std::string line(stamp, n > 0 ? static_cast<std::size_t>(n) : 0);
  line.append(step);
  line += '\n';
  // One write, so lines of two threads never interleave.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace shell
