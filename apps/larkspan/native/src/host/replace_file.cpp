// Atomic file replacement: a temporary file in the same folder, synced and renamed over (or, for
// a file with other hard links, copied over it in place).
#include "host/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/os_error.h"

namespace larkspan::host {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxWrite = 2147483647;  // the most one write(2) is handed
constexpr int kMaxLinkDepth = 40;

support::Status os_failure(int errnum) {
  return support::error(os_error_text(errnum));
}

// Writes every byte of `contents` to `fd`.
support::Status write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t n = ::write(fd, contents.data(), std::min(contents.size(), kMaxWrite));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (n == 0) return support::error("failed to write whole buffer");
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The file that writing to `path` would change: symbolic links followed to their last target
// (which need not exist yet).
support::Result<fs::path> final_target(fs::path path) {
  for (int depth = 0;; ++depth) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_symlink(status)) return path;
    if (depth == kMaxLinkDepth) return support::error(os_error_text(ELOOP));
    fs::path link = fs::read_symlink(path, ec);
    if (ec) return support::error(os_error_text(ec));
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
}

// Hands `produce` a writer of pieces into `fd`.
support::Status produce_into(int fd, const Producer& produce) {
  return produce([fd](std::string_view piece) { return write_all(fd, piece); });
}

support::Status write_in_place(const fs::path& path, const Producer& produce, int flags = 0) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | flags, 0666);
  if (fd < 0) return os_failure(errno);
  support::Status written = produce_into(fd, produce);
  ::close(fd);  // a failure to close is not reported
  return written;
}

// The names of the files a save makes beside its target: "." + target name + kTag + pid "-"
// counter "-" stamp, then kTempSuffix for the file renamed over the target, or kRecoverySuffix
// for the copy kept while a file with other hard links is overwritten in place.
constexpr std::string_view kTag = ".larkspan-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kRecoverySuffix = ".recovery";
// A temporary file older than this whose writer holds no lock on it was left by a crash. The
// lock alone covers a writer at work; the age covers the moment between its open and its lock.
constexpr auto kStaleAfter = std::chrono::minutes(1);

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

enum class Leftover { temporary, recovery };

struct SaveFileName {
  Leftover kind;
  std::string_view target;  // the name of the file saved
};

// What a save file's name says; none for any other name.
std::optional<SaveFileName> parse_save_name(std::string_view name) {
  Leftover kind = Leftover::temporary;
  if (name.ends_with(kTempSuffix)) {
    name.remove_suffix(kTempSuffix.size());
  } else if (name.ends_with(kRecoverySuffix)) {
    name.remove_suffix(kRecoverySuffix.size());
    kind = Leftover::recovery;
  } else {
    return std::nullopt;
  }
  if (!name.starts_with('.')) return std::nullopt;
  name.remove_prefix(1);
  const std::size_t tag = name.rfind(kTag);
  if (tag == std::string_view::npos || tag == 0) return std::nullopt;
  std::string_view stamp = name.substr(tag + kTag.size());
  for (int part = 0; part < 2; ++part) {
    const std::size_t dash = stamp.find('-');
    if (dash == std::string_view::npos || !all_digits(stamp.substr(0, dash))) return std::nullopt;
    stamp.remove_prefix(dash + 1);
  }
  if (!all_digits(stamp)) return std::nullopt;
  return SaveFileName{kind, name.substr(0, tag)};
}

// Removes `path` when it is a regular file of this user that no writer holds (and, with
// `min_age`, not modified for that long). The lock is held while deciding, so that no writer can
// take the file up in between.
void remove_if_abandoned(const fs::path& path, std::optional<std::chrono::seconds> min_age) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  const auto modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  const bool old = !min_age || std::chrono::system_clock::now() - modified > *min_age;
  if (ours && old && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
  ::close(fd);
}

// Tidies what earlier saves into `folder` left when the program was ended mid-save. Temporary
// files of any target go once stale (the target was never touched). A recovery copy may hold
// the only whole copy of a file cut short while written in place, so it stays until a later
// save of its own target has completed: those of `target_name` are answered, for the caller to
// remove then. Failures are ignored: this only tidies.
std::vector<fs::path> remove_stale_temporaries(const fs::path& folder,
                                               std::string_view target_name) {
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  std::vector<fs::path> superseded;
  std::error_code ec;
  fs::directory_iterator entries(dir, ec);
  if (ec) return superseded;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    const auto save = parse_save_name(name);
    if (!save) continue;
    if (save->kind == Leftover::temporary) {
      remove_if_abandoned(entry.path(), kStaleAfter);
    } else if (save->target == target_name) {
      superseded.push_back(entry.path());
    }
  }
  return superseded;
}

// Opens a new, uniquely named file beside `target`, locked for as long as it is open; -1 with
// errno set on failure.
int open_temporary(const fs::path& target, Leftover kind, fs::path& temp_path) {
  static std::atomic<unsigned> counter{0};
  const fs::path folder = target.parent_path();
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(1, '.');
    name += target.filename().string();
    name += kTag;
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(counter.fetch_add(1));
    name += '-';
    name += std::to_string(stamp % 1000000);
    name += kind == Leftover::temporary ? kTempSuffix : kRecoverySuffix;
    temp_path = folder.empty() ? fs::path(name) : folder / name;
    // Readable too: a recovery copy is read back into the target.
    const int fd = ::open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Marks the file as at work for remove_stale_temporaries of this or another process.
      [[maybe_unused]] int locked = ::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Copies the whole of `from` (written and synced) over the start of the existing `target`, cuts
// the target to that length and syncs it. The target's inode, and so every other name it has,
// takes the new contents.
support::Status overwrite_in_place(int from, const fs::path& target) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return os_failure(errno);
  support::Status result;
  std::string buffer(1 << 20, '\0');
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = os_failure(errno);
      break;
    }
    if (n == 0) break;
    result = write_all(fd, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    if (!result.ok()) break;
    at += n;
  }
  if (result.ok() && ::ftruncate(fd, at) != 0) result = os_failure(errno);
  if (result.ok() && ::fsync(fd) != 0) result = os_failure(errno);
  ::close(fd);
  return result;
}

}  // namespace

bool is_temporary_name(std::string_view name) {
  return parse_save_name(name).has_value();
}

support::Status replace_file(const fs::path& path, std::string_view contents) {
  return replace_file(path, [contents](const PieceWriter& write) { return write(contents); });
}

support::Status replace_file(const fs::path& path, const Producer& produce) {
  if (path.native().find('\0') != std::string::npos) {
    return support::error("file name contained an unexpected NUL byte");
  }
  auto resolved = final_target(path);
  if (!resolved.ok()) return support::error(std::move(resolved).error());
  const fs::path& target = resolved.value();

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    // Never wait for a reader of a pipe: that would hold the window still.
    return write_in_place(target, produce, O_NONBLOCK);
  }
  if (exists && S_ISDIR(existing.st_mode)) return os_failure(EISDIR);
  // A file we may not write stays as it is, even where the folder would allow replacing it.
  if (exists && ::access(target.c_str(), W_OK) != 0) return os_failure(errno);

  const std::vector<fs::path> superseded =
      remove_stale_temporaries(target.parent_path(), target.filename().native());
  // Renaming over a file with other hard links would part it from them, leaving them the old
  // contents: such a file is overwritten in place instead, from a synced copy beside it that
  // stays behind if the overwrite is cut short.
  const bool linked = exists && existing.st_nlink > 1;
  fs::path temp_path;
  const int fd =
      open_temporary(target, linked ? Leftover::recovery : Leftover::temporary, temp_path);
  if (fd < 0) {
    const int err = errno;
    // The folder refuses new entries, but the file itself may still be writable.
    if (err == EACCES || err == EPERM) return write_in_place(target, produce);
    return os_failure(err);
  }

  support::Status result = produce_into(fd, produce);
  if (result.ok() && exists) {
    // Keep the old file's permission bits exactly (no umask) and, where allowed, its owner.
    if (::fchmod(fd, existing.st_mode & 07777) != 0) result = os_failure(errno);
    [[maybe_unused]] int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
  }
  if (result.ok() && ::fsync(fd) != 0) result = os_failure(errno);
  bool keep_copy = false;
  if (result.ok() && linked) {
    result = overwrite_in_place(fd, target);
    // Cut short, the target may hold part of the new contents: the copy holds them whole.
    keep_copy = !result.ok();
  } else if (result.ok()) {
    // Renamed (or removed) while still open, so its lock covers the file to the end.
    if (::rename(temp_path.c_str(), target.c_str()) != 0) result = os_failure(errno);
  }
  if (!keep_copy && (linked || !result.ok())) ::unlink(temp_path.c_str());
  ::close(fd);
  if (result.ok()) {
    for (const fs::path& copy : superseded) remove_if_abandoned(copy, std::nullopt);
  }
  return result;
}

}  // namespace larkspan::host
