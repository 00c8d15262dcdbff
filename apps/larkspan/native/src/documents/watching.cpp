// The watcher's creation, the watch step of opening a file, and the watcher's reports turned into
// "document-changed" events.
#include "documents/watching.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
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
  // Owned by the watcher's callback, so it stops after the watcher thread has.
  auto pacer = std::make_shared<ChangeEventPacer>(state, app);
  auto created = Watcher::create([pacer](const WatchReport& report) { pacer->on_report(report); });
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

namespace {

void emit_changed(const AppHandle& app, std::uint32_t id) {
  try {
    app.emit("document-changed", std::to_string(id));
  } catch (...) {
    // A failed emit loses this one event; the other paths are still handled.
  }
}

// Calls `signal` once for each open document that `report` concerns, with path_ids held.
template <typename Signal>
void signal_changed(AppState& state, const WatchReport& report, Signal signal) {
  if (!report.ok()) return;
  const WatchKind kind = report->kind;
  if (kind != WatchKind::created && kind != WatchKind::modified && kind != WatchKind::removed) {
    return;
  }
  auto path_ids = state.path_ids.lock();
  if (path_ids.poisoned()) return;
  std::set<std::uint32_t> signalled;
  auto once = [&](std::uint32_t id) {
    if (signalled.insert(id).second) signal(id);
  };
  // A folder that is removed or created takes the open files directly inside it along: a
  // watched folder replaced as a whole (a checkout, a cleaned build folder) reports only itself.
  const bool whole_folders = kind != WatchKind::modified;
  for (const std::filesystem::path& reported : report->paths) {
    // A removed file no longer resolves; it is looked up as reported.
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(reported, ec);
    const std::filesystem::path& key = ec ? reported : canonical;
    if (const auto found = path_ids->find(key); found != path_ids->end()) once(found->second);
    if (!whole_folders) continue;
    for (const auto& [path, id] : *path_ids) {
      if (path.parent_path() == key) once(id);
    }
  }
}

}  // namespace

void on_watch_event(AppState& state, const AppHandle& app, const WatchReport& report) {
  signal_changed(state, report, [&app](std::uint32_t id) { emit_changed(app, id); });
}

namespace {

// The pacers alive, for changes_settled: the watcher's callback owns each one.
struct Pacers {
  std::mutex mutex;
  std::vector<ChangeEventPacer*> alive;
};
// Never destroyed: a pacer may outlive the statics of the file that made it (a watcher held by a
// static AppState is stopped at exit, after this list would have gone).
Pacers& pacers() {
  static Pacers& all = *new Pacers;
  return all;
}

}  // namespace

ChangeEventPacer::ChangeEventPacer(AppState& state, const AppHandle& app)
    : state_(state), app_(app) {
  std::lock_guard lock(pacers().mutex);
  pacers().alive.push_back(this);
}

ChangeEventPacer::~ChangeEventPacer() {
  {
    std::lock_guard lock(pacers().mutex);
    std::erase(pacers().alive, this);
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ChangeEventPacer::on_report(const WatchReport& report) {
  signal_changed(state_, report, [this](std::uint32_t id) {
    bool now = false;
    {
      std::lock_guard lock(mutex_);
      now = coalescer_.change(id, ChangeCoalescer::Clock::now());
      if (!now && !thread_.joinable()) {
        try {
          thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
          // No thread to send it later: this change goes out unpaced.
          coalescer_.forget(id);
          now = true;
        }
      }
    }
    if (now) {
      emit_changed(app_, id);
    } else {
      wake_.notify_one();
    }
  });
}

void ChangeEventPacer::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto next = coalescer_.next_due();
    if (!next) {
      wake_.wait(lock);
    } else if (ChangeCoalescer::Clock::now() < *next) {
      wake_.wait_until(lock, *next);
    } else {
      const std::vector<std::uint32_t> due = coalescer_.take_due(ChangeCoalescer::Clock::now());
      sending_ = true;
      lock.unlock();
      emit_held(due);
      lock.lock();
      sending_ = false;
    }
  }
}

bool ChangeEventPacer::idle() {
  std::lock_guard lock(mutex_);
  return !sending_ && !coalescer_.next_due();
}

bool changes_settled(AppState& state) {
  {
    auto watcher = state.watcher.lock();
    if (!watcher.poisoned() && *watcher && !(*watcher)->idle()) return false;
  }
  std::lock_guard lock(pacers().mutex);
  return std::all_of(pacers().alive.begin(), pacers().alive.end(),
                     [&state](ChangeEventPacer* p) { return &p->state() != &state || p->idle(); });
}

void ChangeEventPacer::emit_held(const std::vector<std::uint32_t>& ids) {
  auto path_ids = state_.path_ids.lock();
  if (path_ids.poisoned()) return;
  for (const std::uint32_t id : ids) {
    const bool open = std::any_of(path_ids->begin(), path_ids->end(),
                                  [id](const auto& entry) { return entry.second == id; });
    if (open) emit_changed(app_, id);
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
