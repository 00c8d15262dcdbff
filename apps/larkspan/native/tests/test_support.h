// Shared test helpers for the command layer: a fake application handle that records emitted
// events, a temporary folder, and a fixture that calls commands by name through invoke_handler.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/handler.h"
#include "host/app_handle.h"
#include "state/app_state.h"

namespace larkspan::testing {

// Records every emit; app_config_dir() answers the folder it was given.
class FakeAppHandle : public AppHandle {
 public:
  explicit FakeAppHandle(std::filesystem::path config_dir = {})
      : config_dir_(std::move(config_dir)) {}

  support::Result<std::filesystem::path> app_config_dir() const override;
  void emit(std::string_view event, std::string_view payload_json) const override;
  // Keeps the text as the clipboard's.
  support::Status write_clipboard(std::string text) const override;
  std::optional<std::string> clipboard() const;

  using Event = std::pair<std::string, std::string>;  // name, payload
  std::vector<Event> events() const;
  // True once at least `n` events were emitted, false after `timeout`.
  bool wait_for_events(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  std::filesystem::path config_dir_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<Event> events_;
  mutable std::optional<std::string> clipboard_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to the file `name` in the folder (replacing it) and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// The whole contents of the file at `path`, or "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The JSON string literal of `text` (for building argument objects).
std::string json_quote(std::string_view text);
inline std::string quoted(std::string_view text) {
  return json_quote(text);
}

// `reply` with the number after the member `member` (a measured duration) replaced by 0, so that
// replies compare exactly.
std::string without_duration(std::string reply, std::string_view member);

// Reads `paths` ahead into `state` as the start does (once per state), their trees expanded to
// `depth` when given, and waits until all are read.
void read_ahead(AppState& state, const std::vector<std::filesystem::path>& paths,
                std::optional<std::uint32_t> depth = std::nullopt);

// One AppState, one FakeAppHandle (config folder inside the temp dir) and a temp dir per test.
class CommandTest : public ::testing::Test {
 protected:
  CommandTest() : app_(dir_.path() / "config") {}

  // The reply, or the error text; a name the handler declines gives "Command {} not found".
  Reply call(std::string_view name, std::string_view args_json);
  // The reply text; fails the test when the command fails.
  std::string ok(std::string_view name, std::string_view args_json);
  // The error text; fails the test when the command succeeds.
  std::string err(std::string_view name, std::string_view args_json);

  // Opens pasted text and returns the new id.
  std::uint32_t open_text(std::string_view text, std::string_view name = "doc.json");
  // Writes a file into the temp dir, opens it and returns the new id.
  std::uint32_t open_file(std::string_view name, std::string_view bytes);
  // read_ahead into this test's state.
  void read_ahead(const std::vector<std::filesystem::path>& paths,
                  std::optional<std::uint32_t> depth = std::nullopt) {
    testing::read_ahead(state_, paths, depth);
  }

  TempDir dir_;
  AppState state_;
  FakeAppHandle app_;
};

}  // namespace larkspan::testing
