// Any command name and any argument text: the handler never crashes, declines only names that
// are not in its table, fails only with a non-empty error text, and replies only with JSON.
//
// Input: the command name, a newline, the argument text. Every case starts from one document
// (pasted, so that document commands have something to act on) and a fresh configuration folder
// under the current folder, which is a temporary one: no case reaches outside it.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/handler.h"
#include "host/app_handle.h"
#include "json/value.h"
#include "state/app_state.h"

namespace {

namespace fs = std::filesystem;

class FuzzAppHandle : public larkspan::AppHandle {
 public:
  explicit FuzzAppHandle(fs::path dir) : dir_(std::move(dir)) {}
  support::Result<fs::path> app_config_dir() const override { return dir_; }
  void emit(std::string_view, std::string_view) const override {}

 private:
  fs::path dir_;
};

const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "handler-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    fs::current_path(pattern);
    return fs::path(pattern);
  }();
  return dir;
}

bool known(std::string_view name) {
  const auto names = larkspan::command_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view name = input.substr(0, newline);
  const std::string_view args =
      newline == std::string_view::npos ? std::string_view("{}") : input.substr(newline + 1);
  // Paths are the one way out of the temporary folder: keep them relative and inside it.
  if (args.find('/') != std::string_view::npos || args.find("..") != std::string_view::npos) {
    return 0;
  }
  const fs::path config = work_dir() / "config";
  std::error_code ignored;
  fs::remove_all(config, ignored);

  larkspan::AppState state;
  FuzzAppHandle app(config);
  if (!larkspan::invoke_handler(state, app, "open_text",
                                R"({"name":"a.json","text":"[1,{\"b\":2}]"})")
           .value_or(support::error("no open_text"))) {
    std::abort();
  }
  const auto reply = larkspan::invoke_handler(state, app, name, args);
  if (reply.has_value() != known(name)) std::abort();
  if (!reply.has_value()) return 0;
  if (!*reply) {
    if (reply->error().empty()) std::abort();
    return 0;
  }
  if (!json::read(**reply).ok()) std::abort();
  return 0;
}
