// The program's entry: builds the shell with everything the program consists of and runs its
// event loop on the main thread. Never returns: the process ends with the loop's exit status, or
// with 101 on a fatal start-up failure.
#pragma once

namespace larkspan {

[[noreturn]] void run();

}  // namespace larkspan
