// The program's command handler as the shell calls it.
#include "lib/program_command.h"

#include "commands/handler.h"

namespace larkspan::lib {

bool run_program_command(AppState& state, const AppHandle& app, shell::Invocation& call) {
  auto reply = invoke_handler(state, app, call.name, call.args_json);
  if (!reply) return false;
  if (reply->ok()) {
    call.responder.resolve(std::move(*reply).value());
  } else {
    call.responder.reject(std::move(*reply).error());
  }
  return true;
}

std::vector<std::string> long_commands() {
  return {"open_document", "open_text", "update_text", "reload_document"};
}

}  // namespace larkspan::lib
