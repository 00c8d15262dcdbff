// Headless driver: runs program commands without a window.
//
// Reads one JSON object per line from stdin, {"cmd": NAME, "args": ARGS}, and answers each with
// one line: {"ok":REPLY} (the reply text as is) or {"err":"error text"}. All calls share one
// AppState. With --watch the setup hook runs first and every event is written as a line
// {"event":NAME,"payload":PAYLOAD} as it happens; lines never interleave.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "commands/handler.h"
#include "documents/watching.h"
#include "host/app_handle.h"
#include "host/config_dir.h"
#include "host/json_members.h"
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

// The lines of standard input, read in large blocks into one buffer grown by realloc, which moves
// a large block by remapping its pages: a request of a pasted text is one line of many
// megabytes, and neither a byte-wise read nor a copy at every growth is cheap at that size.
class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader() { std::free(data_); }

  // The next line without its line feed, valid until the next call; none at the end of input.
  std::optional<std::string_view> next() {
    for (;;) {
      const void* nl = size_ > scan_ ? std::memchr(data_ + scan_, '\n', size_ - scan_) : nullptr;
      if (nl != nullptr) {
        const auto end = static_cast<std::size_t>(static_cast<const char*>(nl) - data_);
        const std::string_view line(data_ + start_, end - start_);
        start_ = scan_ = end + 1;
        return line;
      }
      scan_ = size_;
      if (ended_) {
        if (start_ == size_) return std::nullopt;
        const std::string_view line(data_ + start_, size_ - start_);
        start_ = size_;
        return line;
      }
      fill();
    }
  }

 private:
  void fill() {
    if (start_ > 0) {
      std::memmove(data_, data_ + start_, size_ - start_);
      size_ -= start_;
      scan_ -= start_;
      start_ = 0;
    }
    if (size_ == capacity_) {
      const std::size_t grown = std::max<std::size_t>(2 * capacity_, std::size_t{1} << 20);
      void* moved = std::realloc(data_, grown);
      if (moved == nullptr) throw std::bad_alloc();
      data_ = static_cast<char*>(moved);
      capacity_ = grown;
    }
    const ssize_t got = ::read(STDIN_FILENO, data_ + size_, capacity_ - size_);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) {
      ended_ = true;
      return;
    }
    size_ += static_cast<std::size_t>(got);
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t start_ = 0;  // the current line's first byte
  std::size_t scan_ = 0;   // searched for a line feed up to here
  bool ended_ = false;
};

std::string answer(larkspan::AppState& state, const DriverHandle& app, std::string_view request) {
  auto doc = json::read(request);
  if (!doc) return error_line("invalid request: " + doc.error());
  const json::Value root = doc->root();
  const auto cmd = root.is_object() ? root.find("cmd") : std::nullopt;
  if (!cmd || !cmd->is_string()) return error_line("invalid request: missing string member cmd");
  // The arguments as sent: writing them out again would cost a pass over a pasted text for
  // nothing, since the handler reads them anyway.
  std::string_view args_json = "{}";
  if (root.find("args")) {
    if (const auto members = larkspan::host::raw_members(request)) {
      for (const auto& member : *members) {
        if (member.key == "args") args_json = member.value;
      }
    }
  }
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
  // As the application: a write past the file-size limit is an error reply, not the end.
  std::signal(SIGXFSZ, SIG_IGN);
  // Both live until exit, like the application's. The handle is made first so that it is
  // destroyed last: the state's destructor stops the watcher, whose thread emits through it.
  static const DriverHandle app(watch);
  static larkspan::AppState state;
  if (watch) larkspan::setup_watcher(state, app);
  LineReader lines;
  while (const auto line = lines.next()) {
    if (line->find_first_not_of(" \t\r") == std::string_view::npos) continue;
    write_line(answer(state, app, *line));
  }
  return 0;
}
