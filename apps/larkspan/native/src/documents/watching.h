// Watching open files: the file watcher is created once at start-up, each opened file's folder is
// handed to it, and its reports about open files become "document-changed" events for the page.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "documents/change_coalescer.h"
#include "host/watcher.h"

namespace larkspan {

class AppState;
class AppHandle;

// Creates the file watcher, its reports paced by a ChangeEventPacer, and stores it in `state`.
// Never fails: a watcher that cannot be created or stored is reported on stderr as
// "file watcher init failed: {}" and the program runs on without change events.
// `state` and `app` must outlive the stored watcher (both live for the whole run).
void setup_watcher(AppState& state, const AppHandle& app);

// Turns one watcher report into "document-changed" events: one per open document whose path the
// report names, with the document id as a JSON number as payload. Runs on the watcher thread.
void on_watch_event(AppState& state, const AppHandle& app, const host::WatchReport& report);

// The watcher's reports turned into "document-changed" events as on_watch_event does, paced per
// document by a ChangeCoalescer: the first change at once, then at most one event per interval
// while changes go on, and always one after the last. A change held back is sent by a thread of
// the pacer's own, started with the first one held, once its interval is over, and only while
// the document is still open (its path still maps to it).
class ChangeEventPacer {
 public:
  ChangeEventPacer(AppState& state, const AppHandle& app);
  // Stops the pacer's thread; changes still held are dropped.
  ~ChangeEventPacer();
  ChangeEventPacer(const ChangeEventPacer&) = delete;
  ChangeEventPacer& operator=(const ChangeEventPacer&) = delete;

  // One report, on the watcher thread.
  void on_report(const host::WatchReport& report);

  // True when no change is held back or being sent.
  bool idle();
  const AppState& state() const { return state_; }

 private:
  void run();
  void emit_held(const std::vector<std::uint32_t>& ids);

  AppState& state_;
  const AppHandle& app_;
  std::mutex mutex_;  // guards what follows; taken inside path_ids, never around it
  std::condition_variable wake_;
  ChangeCoalescer coalescer_;
  bool stopping_ = false;
  bool sending_ = false;  // due changes taken, not yet sent
  std::thread thread_;
};

// True when every change the kernel has reported so far has gone out as an event: the watcher has
// handed on all it read and no pacer of `state` holds one back. The events themselves still travel
// to the page through the main loop, ahead of any reply given after this answer.
bool changes_settled(AppState& state);

// Hands the folder of the canonical `path` to the watcher (once per folder) and records `path` as
// document `id`'s for change events. Never fails: each failure only skips what depends on it.
void watch_file(AppState& state, const std::filesystem::path& path, std::uint32_t id);

}  // namespace larkspan
