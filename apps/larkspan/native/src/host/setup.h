// The setup hook and the watcher callback: the file watcher is created once at start-up, and its
// reports about open files become "document-changed" events for the page.
#pragma once

#include "host/watcher.h"

namespace larkspan {
class AppState;
class AppHandle;
}  // namespace larkspan

namespace larkspan::host {

// Creates the file watcher, with on_watch_event as its callback, and stores it in `state`.
// Never fails: a watcher that cannot be created or stored is reported on stderr as
// "file watcher init failed: {}" and the program runs on without change events.
// `state` and `app` must outlive the stored watcher (both live for the whole run).
void setup(AppState& state, const AppHandle& app);

// Turns one watcher report into "document-changed" events: one per open document whose path the
// report names, with the document id as a JSON number as payload. Runs on the watcher thread.
void on_watch_event(AppState& state, const AppHandle& app, const WatchReport& report);

}  // namespace larkspan::host
