// Watching open files: the file watcher is created once at start-up, each opened file's folder is
// handed to it, and its reports about open files become "document-changed" events for the page.
#pragma once

#include <cstdint>
#include <filesystem>

#include "host/watcher.h"

namespace larkspan {

class AppState;
class AppHandle;

// Creates the file watcher, with on_watch_event as its callback, and stores it in `state`.
// Never fails: a watcher that cannot be created or stored is reported on stderr as
// "file watcher init failed: {}" and the program runs on without change events.
// `state` and `app` must outlive the stored watcher (both live for the whole run).
void setup_watcher(AppState& state, const AppHandle& app);

// Turns one watcher report into "document-changed" events: one per open document whose path the
// report names, with the document id as a JSON number as payload. Runs on the watcher thread.
void on_watch_event(AppState& state, const AppHandle& app, const host::WatchReport& report);

// Hands the folder of the canonical `path` to the watcher (once per folder) and records `path` as
// document `id`'s for change events. Never fails: each failure only skips what depends on it.
void watch_file(AppState& state, const std::filesystem::path& path, std::uint32_t id);

}  // namespace larkspan
