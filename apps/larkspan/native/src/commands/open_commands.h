// "open_document", "open_text", "update_text" and "reload_document".
#pragma once

#include "commands/args.h"
#include "commands/handler.h"

namespace larkspan::commands {

CommandBody open_document;
CommandBody open_text;
CommandBody update_text;
CommandBody reload_document;

}  // namespace larkspan::commands
