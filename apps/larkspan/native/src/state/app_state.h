// AppState: the one state object the command layer and the host share for the whole run.
//
// Locks: each map sits in its own Guarded (see guarded.h), which records a holder that failed.
// `documents` is never held together with another lock; the watch step of opening a file holds
// `watched_dirs` and, inside it, `watcher` (the only nesting). `query_limit` and `next_id` are
// atomics and take no lock. Which thread takes which lock, and when: the map of threads and
// locks in the README ("Threads and locks").
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "host/watcher.h"
#include "state/document.h"
#include "state/guarded.h"
#include "state/opens_ahead.h"

namespace larkspan {

// Orders paths component by component, ignoring repeated separators and "." components, so
// "/a//b/./c" and "/a/b/c" are the same key.
struct PathLess {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

using DocumentMap = std::unordered_map<std::uint32_t, Document>;
using PathIds = std::map<std::filesystem::path, std::uint32_t, PathLess>;
using WatchedDirs = std::set<std::filesystem::path, PathLess>;

// The in-memory value limit when query_limit is 0: 64 MiB.
inline constexpr std::uint64_t kDefaultQueryLimit = 67'108'864;

class AppState {
 public:
  AppState() = default;
  // Stops the watcher first: its thread reads path_ids, which is destroyed before it.
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  Guarded<DocumentMap> documents;
  // Absent until the setup hook stored one.
  Guarded<std::unique_ptr<host::Watcher>> watcher;
  // Canonical path of each file-backed document to its (newest) id.
  Guarded<PathIds> path_ids;
  // Folders the watcher accepted; never shrinks.
  Guarded<WatchedDirs> watched_dirs;
  // Bytes; 0 means kDefaultQueryLimit.
  std::atomic<std::uint64_t> query_limit{0};
  std::atomic<std::uint32_t> next_id{0};
  // The stored session's files, read while the window starts (see opens_ahead.h).
  OpensAhead opens_ahead;

  // query_limit, or kDefaultQueryLimit when it is 0.
  std::uint64_t effective_query_limit() const {
    const std::uint64_t limit = query_limit.load();
    return limit == 0 ? kDefaultQueryLimit : limit;
  }
};

}  // namespace larkspan
