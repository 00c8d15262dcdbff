// The inotify watcher: its thread, the folder list and the reports.
#include "host/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "host/os_error.h"

namespace larkspan::host {
namespace {

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

constexpr std::uint32_t kEntryMask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

namespace fs = std::filesystem;

WatchKind kind_of(std::uint32_t mask) {
  if (mask & IN_CREATE) return WatchKind::created;
  if (mask & (IN_DELETE | IN_DELETE_SELF)) return WatchKind::removed;
  // A rename counts as a modification of the entry, under both its old and its new name, so a
  // file replaced by moving another one over it is reported.
  if (mask & (IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) {
    return WatchKind::modified;
  }
  return WatchKind::other;
}

// Hands one report to the callback. A callback that throws loses that report only: the thread
// goes on, since an exception leaving it would end the process.
void deliver(const WatchCallback& callback, const WatchReport& report) {
  try {
    callback(report);
  } catch (...) {
  }
}

// A folder handed to the watcher, followed by its path rather than by what inotify watches (an
// inode): while the folder is missing, its nearest existing ancestor is watched for its return.
struct Target {
  fs::path dir;
  int wd = -1;       // the watch on the folder itself; -1 while it is missing
  int waiting = -1;  // the ancestor's watch while it is missing
};

// One inotify instance over a fixed list of folders.
class Stream {
 public:
  Fd inotify;
  std::vector<Target> targets;

  // Watches `target`'s folder, or else the nearest existing ancestor; true for the folder.
  bool arm(Target& target) {
    target.wd = target.waiting = -1;
    // A folder on the way that appears between the failed watch and the ancestor's watch is
    // seen by looking again; a few rounds bound a folder that exists but refuses a watch.
    for (int round = 0; round < 4; ++round) {
      fs::path at = target.dir;
      int wd = -1;
      while ((wd = ::inotify_add_watch(inotify.get(), at.c_str(), kEntryMask)) < 0) {
        if (at == at.parent_path() || !at.has_parent_path()) return false;
        at = at.parent_path();
      }
      watched_[wd] = at;
      if (at == target.dir) {
        target.wd = wd;
        return true;
      }
      target.waiting = wd;
      const fs::path next = at / *target.dir.lexically_relative(at).begin();
      struct stat st {};
      if (::stat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return false;
  }

  // Handles one inotify event: reports about the folders' entries, and re-arming when a folder
  // goes away or a folder on the way to a missing one appears.
  void handle(const inotify_event& event, const WatchCallback& callback) {
    const auto known = watched_.find(event.wd);
    if (known == watched_.end()) return;  // a watch dropped earlier
    const std::uint32_t mask = event.mask;
    const bool gone = (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
    if (!gone) {
      for (const Target& target : targets) {
        if (target.wd != event.wd) continue;
        // Entries of subfolders are never reported (no recursion); the subfolder entry is.
        WatchEvent report{kind_of(mask), {}};
        report.paths.push_back(event.len > 0 ? target.dir / fs::path(event.name) : target.dir);
        deliver(callback, report);
      }
      if ((mask & (IN_CREATE | IN_MOVED_TO)) && (mask & IN_ISDIR)) {
        rearm([&](const Target& t) { return t.waiting == event.wd; }, callback);
      }
      return;
    }
    // The folder under this watch was removed or moved away (a moved folder keeps its watch,
    // which must no longer speak for the old path).
    ::inotify_rm_watch(inotify.get(), event.wd);
    watched_.erase(known);
    for (Target& target : targets) {
      if (target.wd == event.wd) {
        target.wd = -1;
        deliver(callback, WatchEvent{WatchKind::removed, {target.dir}});
      }
      if (target.waiting == event.wd) target.waiting = -1;
    }
    rearm([&](const Target& t) { return t.wd < 0 && t.waiting < 0; }, callback);
  }

 private:
  // Arms the missing folders that `pick` chooses; each one found again is reported created.
  template <typename Pick>
  void rearm(Pick pick, const WatchCallback& callback) {
    for (Target& target : targets) {
      if (target.wd >= 0 || !pick(target)) continue;
      if (arm(target)) deliver(callback, WatchEvent{WatchKind::created, {target.dir}});
    }
    drop_unused();
  }

  // Removes the watches that neither a folder nor a wait for one needs any more.
  void drop_unused() {
    for (auto it = watched_.begin(); it != watched_.end();) {
      const int wd = it->first;
      const bool used = std::any_of(targets.begin(), targets.end(), [wd](const Target& t) {
        return t.wd == wd || t.waiting == wd;
      });
      if (used) {
        ++it;
      } else {
        ::inotify_rm_watch(inotify.get(), wd);
        it = watched_.erase(it);
      }
    }
  }

  std::unordered_map<int, fs::path> watched_;  // watch descriptor -> folder watched
};

// Reads and reports the events of `stream` until `stop` becomes readable or reading fails.
// `handling` is set from before a read until its reports are delivered.
void run_stream(Stream& stream, int stop, const WatchCallback& callback,
                std::atomic<bool>& handling) {
  alignas(inotify_event) char buffer[64 * 1024];
  pollfd fds[2] = {{stream.inotify.get(), POLLIN, 0}, {stop, POLLIN, 0}};
  for (;;) {
    fds[0].revents = fds[1].revents = 0;
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      deliver(callback, support::error(os_error_text(errno)));
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    handling = true;
    const ssize_t n = ::read(stream.inotify.get(), buffer, sizeof buffer);
    if (n < 0) {
      handling = false;
      if (errno == EINTR || errno == EAGAIN) continue;
      deliver(callback, support::error(os_error_text(errno)));
      return;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        deliver(callback, WatchEvent{WatchKind::other, {}});  // events were lost
        continue;
      }
      stream.handle(*event, callback);
    }
    handling = false;
  }
}

class InotifyWatcher final : public Watcher {
 public:
  explicit InotifyWatcher(WatchCallback callback) : callback_(std::move(callback)) {}
  ~InotifyWatcher() override { stop(); }

  support::Status watch(const std::filesystem::path& dir) override {
    std::lock_guard lock(mutex_);
    const std::filesystem::path wanted = dir.lexically_normal();
    for (const auto& known : dirs_) {
      if (known == wanted) return {};
    }
    // Build the new stream over every folder before touching the running one, so a refused
    // folder leaves the watcher as it was.
    Stream next;
    next.inotify = Fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!next.inotify.valid()) return support::error(os_error_text(errno));
    // The new folder must exist now; arming it again below gives the same watch.
    if (::inotify_add_watch(next.inotify.get(), wanted.c_str(), kEntryMask) < 0) {
      return support::error(os_error_text(errno));
    }
    for (const auto& known : dirs_) {
      // A folder that has gone away since it was accepted is waited for.
      next.targets.push_back({known});
    }
    next.targets.push_back({wanted});
    for (Target& target : next.targets) next.arm(target);
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid()) return support::error(os_error_text(errno));
    stop();
    stop_ = std::move(wake);
    inotify_ = next.inotify.get();
    try {
      thread_ = std::thread([stream = std::move(next), stop = stop_.get(), this]() mutable {
        run_stream(stream, stop, callback_, handling_);
      });
    } catch (const std::system_error& e) {
      // Out of threads: no folder is watched until a later watch() starts one again.
      stop_.reset();
      return support::error(os_error_text(e.code()));
    }
    dirs_.push_back(wanted);
    return {};
  }

  bool idle() const override {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return true;
    // Queued and unread, or read and still being reported: `handling` is set before the read
    // empties the queue.
    int queued = 0;
    if (::ioctl(inotify_, FIONREAD, &queued) == 0 && queued > 0) return false;
    return !handling_;
  }

 private:
  void stop() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      // An eventfd write only fails on counter overflow, which one write cannot cause.
      [[maybe_unused]] ssize_t written = ::write(stop_.get(), &one, sizeof one);
      thread_.join();
    }
    stop_.reset();
  }

  mutable std::mutex mutex_;
  WatchCallback callback_;
  std::vector<std::filesystem::path> dirs_;
  Fd stop_;
  int inotify_ = -1;  // the running thread's stream, which owns it
  std::atomic<bool> handling_{false};
  std::thread thread_;
};

}  // namespace

support::Result<std::unique_ptr<Watcher>> Watcher::create(WatchCallback callback) {
  return std::unique_ptr<Watcher>(std::make_unique<InotifyWatcher>(std::move(callback)));
}

}  // namespace larkspan::host
