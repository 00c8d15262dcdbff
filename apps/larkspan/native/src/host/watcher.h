// A small file-system watcher over inotify: folders are watched without recursion, and reports
// about their direct entries reach a callback on the watcher's own thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "support/result.h"

namespace larkspan::host {

enum class WatchKind { created, modified, removed, other };

struct WatchEvent {
  WatchKind kind = WatchKind::other;
  std::vector<std::filesystem::path> paths;
};

// A failed report carries its error text instead of an event.
using WatchReport = support::Result<WatchEvent>;
using WatchCallback = std::function<void(const WatchReport&)>;

class Watcher {
 public:
  static support::Result<std::unique_ptr<Watcher>> create(WatchCallback callback);
  virtual ~Watcher() = default;

  // Adds `dir` to the watched folders (non-recursive). The watcher thread is stopped and started
  // again with the whole folder list; never blocks on the callback.
  virtual support::Status watch(const std::filesystem::path& dir) = 0;

  // True when every event the kernel has queued so far has been read and its reports have
  // returned from the callback.
  virtual bool idle() const = 0;
};

}  // namespace larkspan::host
