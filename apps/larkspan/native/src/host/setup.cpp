// The setup hook that creates the watcher, and its reports turned into "document-changed".
#include "host/setup.h"

#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "state/app_handle.h"
#include "state/app_state.h"

namespace larkspan::host {

void setup(AppState& state, const AppHandle& app) {
  auto created = Watcher::create(
      [&state, &app](const WatchReport& report) { on_watch_event(state, app, report); });
  if (!created.ok()) {
    std::cerr << "file watcher init failed: " << created.error() << "\n";
    return;
  }
  std::unique_ptr<Watcher> fresh = std::move(created.value());
  std::unique_ptr<Watcher> replaced;
  {
    auto held = state.watcher.lock();
    if (!held.poisoned()) replaced = std::exchange(*held, std::move(fresh));
  }
  // Both are stopped (joined) outside the lock.
  replaced.reset();
  if (fresh) {
    fresh.reset();
    std::cerr << "file watcher init failed: watcher lock poisoned\n";
  }
}

void on_watch_event(AppState& state, const AppHandle& app, const WatchReport& report) {
  if (!report.ok()) return;
  const WatchKind kind = report->kind;
  if (kind != WatchKind::created && kind != WatchKind::modified && kind != WatchKind::removed) {
    return;
  }
  auto path_ids = state.path_ids.lock();
  if (path_ids.poisoned()) return;
  std::set<std::uint32_t> signalled;
  for (const std::filesystem::path& reported : report->paths) {
    // A removed file no longer resolves; it is looked up as reported.
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(reported, ec);
    const auto found = path_ids->find(ec ? reported : canonical);
    if (found == path_ids->end() || !signalled.insert(found->second).second) continue;
    try {
      app.emit("document-changed", std::to_string(found->second));
    } catch (...) {
      // A failed emit loses this one event; the other paths are still handled.
    }
  }
}

}  // namespace larkspan::host
