// Headless driver: runs program commands without a window.
//
// Reads one JSON object per line from stdin, {"cmd": NAME, "args": ARGS}, and answers each with
// one line: {"ok":REPLY} (the reply text as is) or {"err":"error text"}. All calls share one
// AppState. With --watch the setup hook runs first and every event is written as a line
// {"event":NAME,"payload":PAYLOAD} as it happens; lines never interleave.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "commands/handler.h"
#include "documents/watching.h"
#include "host/app_handle.h"
#include "host/config_dir.h"
#include "json/value.h"
#include "json/writer.h"
#include "state/app_state.h"
#include "state/identity.h"

namespace {

std::mutex stdout_mutex;

void write_line(const std::string& line) {
  std::lock_guard lock(stdout_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class DriverHandle : public larkspan::AppHandle {
 public:
  explicit DriverHandle(bool show_events) : show_events_(show_events) {}
  support::Result<std::filesystem::path> app_config_dir() const override {
    return larkspan::host::config_dir_for(larkspan::kAppIdentifier);
  }
  void emit(std::string_view event, std::string_view payload_json) const override {
    if (!show_events_) return;
    std::string line = "{\"event\":";
    json::write_string(line, event);
    line += ",\"payload\":";
    line += payload_json;
    line += '}';
    write_line(line);
  }

 private:
  bool show_events_;
};

std::string error_line(std::string_view text) {
  std::string line = "{\"err\":";
  json::write_string(line, text);
  line += '}';
  return line;
}

std::string answer(larkspan::AppState& state, const DriverHandle& app, const std::string& request) {
  auto doc = json::read(request);
  if (!doc) return error_line("invalid request: " + doc.error());
  const json::Value root = doc->root();
  const auto cmd = root.is_object() ? root.find("cmd") : std::nullopt;
  if (!cmd || !cmd->is_string()) return error_line("invalid request: missing string member cmd");
  const auto args = root.find("args");
  const std::string args_json = args ? json::to_compact(*args) : std::string("{}");
  const std::string_view name = cmd->as_string();
  auto reply = larkspan::invoke_handler(state, app, name, args_json);
  if (!reply) return error_line("Command " + std::string(name) + " not found");
  if (!*reply) return error_line(reply->error());
  return "{\"ok\":" + reply->value() + "}";
}

}  // namespace

int main(int argc, char** argv) {
  bool watch = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--watch") {
      watch = true;
    } else {
      std::fprintf(stderr, "usage: larkspan-commands [--watch] < requests\n");
      return 2;
    }
  }
  // Both live until exit, like the application's. The handle is made first so that it is
  // destroyed last: the state's destructor stops the watcher, whose thread emits through it.
  static const DriverHandle app(watch);
  static larkspan::AppState state;
  if (watch) larkspan::setup_watcher(state, app);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    write_line(answer(state, app, line));
  }
  return 0;
}
