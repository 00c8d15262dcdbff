// The watcher's creation, the watch step of opening a file, and the watcher's reports turned into
// "document-changed" events.
#include "documents/watching.h"

#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "host/app_handle.h"
#include "state/app_state.h"

namespace larkspan {

using host::Watcher;
using host::WatchKind;
using host::WatchReport;

void setup_watcher(AppState& state, const AppHandle& app) {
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
  auto signal = [&](std::uint32_t id) {
    if (!signalled.insert(id).second) return;
    try {
      app.emit("document-changed", std::to_string(id));
    } catch (...) {
      // A failed emit loses this one event; the other paths are still handled.
    }
  };
  // A folder that is removed or created takes the open files directly inside it along: a
  // watched folder replaced as a whole (a checkout, a cleaned build folder) reports only itself.
  const bool whole_folders = kind != WatchKind::modified;
  for (const std::filesystem::path& reported : report->paths) {
    // A removed file no longer resolves; it is looked up as reported.
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(reported, ec);
    const std::filesystem::path& key = ec ? reported : canonical;
    if (const auto found = path_ids->find(key); found != path_ids->end()) signal(found->second);
    if (!whole_folders) continue;
    for (const auto& [path, id] : *path_ids) {
      if (path.parent_path() == key) signal(id);
    }
  }
}

void watch_file(AppState& state, const std::filesystem::path& path, std::uint32_t id) {
  if (path.has_parent_path()) {
    auto dirs = state.watched_dirs.lock();
    if (dirs.poisoned()) return;  // no watching, no path entry either
    const std::filesystem::path dir = path.parent_path();
    if (!dirs->contains(dir)) {
      auto watcher = state.watcher.lock();
      if (!watcher.poisoned() && *watcher) {
        if ((*watcher)->watch(dir)) dirs->insert(dir);
      }
    }
  }
  auto ids = state.path_ids.lock();
  if (ids.poisoned()) return;
  (*ids)[path] = id;
}

}  // namespace larkspan
