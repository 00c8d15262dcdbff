// The program's command handler as the shell calls it.
#include "lib/program_command.h"

#include "commands/handler.h"

namespace larkspan::lib {

// An empty result from invoke_handler means no route has this name; the responder is then left
// unanswered here.
bool run_program_command(AppState& state, const AppHandle& app, shell::Invocation& call) {
  auto reply = invoke_handler(state, app, call.name, call.args_json);
  if (!reply) return false;
  // An ok reply resolves with its text and a failed one rejects with its error text; either way
  // the command was found, so true.
  if (reply->ok()) {
    call.responder.resolve(std::move(*reply).value());
  } else {
    call.responder.reject(std::move(*reply).error());
  }
  return true;
}

std::vector<shell::CommandOrder> command_order() {
  std::vector<shell::CommandOrder> order;
  // One entry per route in the table's order, copying its name, its long flag and its document
  // names into strings the order owns.
  for (const CommandRoute& route : command_routes()) {
    order.push_back({std::string(route.name), route.long_command,
                     std::vector<std::string>(route.documents.begin(), route.documents.end())});
  }
  return order;
}

}  // namespace larkspan::lib
