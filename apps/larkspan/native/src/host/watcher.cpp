// The inotify watcher: its thread, the folder list and the reports.
#include "host/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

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

// One inotify instance over a fixed list of folders: watch descriptor -> folder.
struct Stream {
  Fd inotify;
  std::unordered_map<int, std::filesystem::path> dirs;
};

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

// Reads and reports the events of `stream` until `stop` becomes readable or reading fails.
void run_stream(const Stream& stream, int stop, const WatchCallback& callback) {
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
    const ssize_t n = ::read(stream.inotify.get(), buffer, sizeof buffer);
    if (n < 0) {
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
      if (event->mask & IN_IGNORED) continue;
      const auto dir = stream.dirs.find(event->wd);
      if (dir == stream.dirs.end()) continue;
      // Entries of subfolders are never reported (no recursion); the subfolder entry itself is.
      WatchEvent report{kind_of(event->mask), {}};
      if (event->len > 0) {
        report.paths.push_back(dir->second / std::filesystem::path(event->name));
      } else {
        report.paths.push_back(dir->second);
      }
      deliver(callback, report);
    }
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
    const int wd = ::inotify_add_watch(next.inotify.get(), wanted.c_str(), kEntryMask);
    if (wd < 0) return support::error(os_error_text(errno));
    next.dirs.emplace(wd, wanted);
    for (const auto& known : dirs_) {
      // A folder that has gone away since it was accepted simply yields nothing more.
      const int known_wd = ::inotify_add_watch(next.inotify.get(), known.c_str(), kEntryMask);
      if (known_wd >= 0) next.dirs.emplace(known_wd, known);
    }
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid()) return support::error(os_error_text(errno));
    stop();
    stop_ = std::move(wake);
    try {
      thread_ = std::thread([stream = std::move(next), stop = stop_.get(), this] {
        run_stream(stream, stop, callback_);
      });
    } catch (const std::system_error& e) {
      // Out of threads: no folder is watched until a later watch() starts one again.
      stop_.reset();
      return support::error(os_error_text(e.code()));
    }
    dirs_.push_back(wanted);
    return {};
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

  std::mutex mutex_;
  WatchCallback callback_;
  std::vector<std::filesystem::path> dirs_;
  Fd stop_;
  std::thread thread_;
};

}  // namespace

support::Result<std::unique_ptr<Watcher>> Watcher::create(WatchCallback callback) {
  return std::unique_ptr<Watcher>(std::make_unique<InotifyWatcher>(std::move(callback)));
}

}  // namespace larkspan::host
