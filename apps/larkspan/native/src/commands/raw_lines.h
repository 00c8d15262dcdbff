// "get_raw_lines": one page of a document's source lines.
#pragma once

#include "commands/args.h"
#include "commands/handler.h"

namespace larkspan::commands {

CommandBody get_raw_lines;

}  // namespace larkspan::commands
