// A timeline of the start for whoever measures it: with SHELL_TRACE set (to anything but
// empty or "0"), each step writes one line "shell-trace <ms> <step>" to stderr, <ms> being
// wall-clock milliseconds since the Unix epoch, the clock of the page's performance.timeOrigin,
// so that native and page steps fall into one timeline. Off by default, and then costs one test.
#pragma once

#include <string_view>

namespace shell {

bool tracing();

// Writes the step when tracing; from any thread (one write per line).
void trace(std::string_view step);

}  // namespace shell
