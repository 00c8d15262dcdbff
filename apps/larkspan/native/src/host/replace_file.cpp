// Replacing a file whole: a temporary file in the same folder, synced and renamed over; or, for a
// file with other hard links or in a folder that refuses new files, the file overwritten in place
// once room for the new contents is known to be there.
#include "host/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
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

// Closes a file descriptor on leaving the scope; a failure to close is not reported.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

// Writes every byte of `bytes` to `fd`: at its file position, or from `at` on.
support::Status write_all(int fd, std::string_view bytes, std::optional<off_t> at = std::nullopt) {
  while (!bytes.empty()) {
    const std::size_t len = std::min(bytes.size(), kMaxWrite);
    const ssize_t n = at ? ::pwrite(fd, bytes.data(), len, *at) : ::write(fd, bytes.data(), len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (n == 0) return support::error("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
    if (at) *at += n;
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

// Creates (or truncates) `path` and writes into it: for a new file, and for what is not a regular
// file (a device, a pipe), where there are no old contents to keep.
support::Status write_in_place(const fs::path& path, const Producer& produce, int flags = 0) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | flags, 0666);
  if (fd < 0) return os_failure(errno);
  support::Status written = produce_into(fd, produce);
  ::close(fd);  // a failure to close is not reported
  return written;
}

// The names of the files a save makes beside its target: "." + target name + kTag + pid "-"
// counter "-" stamp, then kTempSuffix while being written, or kRecoverySuffix for a synced whole
// copy of the new contents, kept while a file is overwritten in place.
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

// Opens a new, uniquely named temporary file beside `target`, locked for as long as it is open;
// -1 with errno set on failure.
int open_temporary(const fs::path& target, fs::path& temp_path) {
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
    name += kTempSuffix;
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

// A failed save, and what it did to the file that was there.
struct SaveFailure {
  std::string text;              // the system's text, or the producer's
  bool damaged = false;          // old bytes were overwritten: the file is neither old nor new
  std::optional<fs::path> copy;  // where the whole new contents are kept, if anywhere
};
using Saved = support::Result<void, SaveFailure>;

support::Error<SaveFailure> unchanged(std::string text) {
  return {SaveFailure{std::move(text), false, std::nullopt}};
}
support::Error<SaveFailure> unchanged(int errnum) {
  return unchanged(os_error_text(errnum));
}
support::Error<SaveFailure> damaged(std::string text) {
  return {SaveFailure{std::move(text), true, std::nullopt}};
}
support::Error<SaveFailure> damaged(int errnum) {
  return damaged(os_error_text(errnum));
}

// The error text of a failed save of a file that was there.
std::string describe(SaveFailure failure) {
  if (!failure.damaged) return std::move(failure.text) + "; the file is unchanged";
  std::string text =
      std::move(failure.text) + "; the file is damaged: it holds part of the new contents";
  if (failure.copy) {
    std::error_code ec;
    const fs::path whole = fs::absolute(*failure.copy, ec);
    return text + ", which are whole in " + (ec ? *failure.copy : whole).string();
  }
  return text + ", and no whole copy of them could be kept, as its folder refuses new files";
}

// Writes bytes [from, to) of the new contents into `fd` at the same offsets.
using RangeWriter = std::function<support::Status(int fd, off_t from, off_t to)>;

// The new contents read back from a synced copy of them.
RangeWriter from_copy(int copy) {
  return [copy](int fd, off_t from, off_t to) -> support::Status {
    std::string buffer(std::min<off_t>(to - from, off_t{1} << 20), '\0');
    for (off_t at = from; at < to;) {
      const ssize_t n =
          ::pread(copy, buffer.data(), std::min<off_t>(to - at, off_t(buffer.size())), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return os_failure(errno);
      if (n == 0) return support::error("failed to write whole buffer");  // the copy shrank
      if (auto written = write_all(fd, std::string_view(buffer.data(), std::size_t(n)), at);
          !written.ok()) {
        return written;
      }
      at += n;
    }
    return {};
  };
}

// The new contents made again by `produce`, which hands the same pieces on every run; the
// pieces outside the range are passed over.
RangeWriter from_producer(const Producer& produce) {
  return [&produce](int fd, off_t from, off_t to) {
    off_t at = 0;
    return produce([&](std::string_view piece) -> support::Status {
      const off_t start = at;
      at += static_cast<off_t>(piece.size());
      const off_t lo = std::max(start, from);
      const off_t hi = std::min(at, to);
      if (lo >= hi) return {};
      return write_all(fd, piece.substr(std::size_t(lo - start), std::size_t(hi - lo)), lo);
    });
  };
}

// Whether this process may write a file of `size` bytes (RLIMIT_FSIZE). The kernel would only
// refuse the write that crosses the limit, after the bytes before it had landed.
bool within_size_limit(off_t size) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return static_cast<rlim_t>(size) <= limit.rlim_cur;
}

// Allocates the room for `size` bytes of `fd` without changing its length or any byte of it:
// true once reserved, false where the file system cannot reserve, an error when there is no
// room (or no quota, or the file would be too large).
support::Result<bool> reserve(int fd, off_t size) {
  if (size == 0) return true;
  for (;;) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return false;
    return support::error(os_error_text(errno));
  }
}

// Overwrites the existing `target` with the `size` bytes that `write_range` hands, so that the
// failures that can be known ahead (no room, no quota, over the file-size limit) come before its
// first byte changes and leave it whole. The room is reserved first; where the file system
// cannot reserve, the part past the old end is written first (it is cut off again if that
// fails) and the old bytes after it, which on a file system that writes in place need no new
// room. A failure once the old bytes are being overwritten leaves the file damaged.
Saved overwrite(const fs::path& target, off_t size, const RangeWriter& write_range) {
  if (!within_size_limit(size)) return unchanged(EFBIG);
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return unchanged(errno);
  const FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return unchanged(errno);
  const off_t old_size = st.st_size;

  const auto reserved = reserve(fd, size);
  if (!reserved.ok()) {
    // Gives back what was reserved past the end before the failure.
    [[maybe_unused]] int cut = ::ftruncate(fd, old_size);
    return unchanged(reserved.error());
  }
  if (!reserved.value() && size > old_size) {
    if (auto tail = write_range(fd, old_size, size); !tail.ok()) {
      if (::ftruncate(fd, old_size) != 0) return damaged(std::move(tail).error());
      return unchanged(std::move(tail).error());
    }
  }
  const off_t head = reserved.value() ? size : std::min(size, old_size);
  if (auto written = write_range(fd, 0, head); !written.ok()) {
    return damaged(std::move(written).error());
  }
  if (::ftruncate(fd, size) != 0) return damaged(errno);
  if (::fsync(fd) != 0) return damaged(errno);
  return {};
}

// The number of bytes `produce` hands, writing none.
support::Result<off_t> produced_size(const Producer& produce) {
  off_t size = 0;
  const support::Status made = produce([&size](std::string_view piece) -> support::Status {
    size += static_cast<off_t>(piece.size());
    return {};
  });
  if (!made.ok()) return support::error(made.error());
  return size;
}

// A file with other hard links, overwritten in place from a synced whole copy of the new contents.
// The copy is written under a temporary name and takes its recovery name only once whole, so
// that a recovery copy never holds part of the contents; it stays if the overwrite is cut short.
Saved overwrite_from_copy(const fs::path& target, int copy, const fs::path& temp_path) {
  fs::path recovery = temp_path;
  recovery.replace_extension(kRecoverySuffix);
  struct stat st {};
  if (::fstat(copy, &st) != 0) return unchanged(errno);
  if (::rename(temp_path.c_str(), recovery.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_path.c_str());
    return unchanged(err);
  }
  Saved result = overwrite(target, st.st_size, from_copy(copy));
  if (result.ok() || !result.error().damaged) {
    ::unlink(recovery.c_str());
    return result;
  }
  SaveFailure failure = std::move(result).error();
  failure.copy = recovery;
  return support::Error<SaveFailure>{std::move(failure)};
}

// Writes the new contents to a temporary file beside `target` and renames it over the target,
// or for a file with other hard links overwrites the target from it. `existing` is the target's
// status when there is one.
Saved save_regular(const fs::path& target, const struct stat* existing, const Producer& produce) {
  // Renaming over a file with other hard links would part it from them, leaving them the old
  // contents: such a file is overwritten in place instead.
  const bool linked = existing && existing->st_nlink > 1;
  fs::path temp_path;
  const int fd = open_temporary(target, temp_path);
  if (fd < 0) {
    const int err = errno;
    // The folder refuses new entries, but the file itself may still be writable.
    if (err != EACCES && err != EPERM) return unchanged(err);
    if (!existing) {
      if (auto written = write_in_place(target, produce); !written.ok()) {
        return unchanged(std::move(written).error());
      }
      return {};
    }
    // No copy can be kept beside it: the contents are made once to learn their size, then again
    // for each pass of the overwrite.
    auto size = produced_size(produce);
    if (!size.ok()) return unchanged(std::move(size).error());
    return overwrite(target, size.value(), from_producer(produce));
  }
  const FdCloser closer{fd};

  support::Status written = produce_into(fd, produce);
  if (written.ok() && existing) {
    // Keep the old file's permission bits exactly (no umask) and, where allowed, its owner.
    if (::fchmod(fd, existing->st_mode & 07777) != 0) written = os_failure(errno);
    [[maybe_unused]] int ignored = ::fchown(fd, existing->st_uid, existing->st_gid);
  }
  if (written.ok() && ::fsync(fd) != 0) written = os_failure(errno);
  if (!written.ok()) {
    ::unlink(temp_path.c_str());
    return unchanged(std::move(written).error());
  }
  if (linked) return overwrite_from_copy(target, fd, temp_path);
  // Renamed while still open, so its lock covers the file to the end.
  if (::rename(temp_path.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_path.c_str());
    return unchanged(err);
  }
  return {};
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
  Saved saved = save_regular(target, exists ? &existing : nullptr, produce);
  if (!saved.ok()) {
    // With no file there before, there is nothing to tell of it.
    if (!exists) return support::error(std::move(saved).error().text);
    return support::error(describe(std::move(saved).error()));
  }
  for (const fs::path& copy : superseded) remove_if_abandoned(copy, std::nullopt);
  return {};
}

}  // namespace larkspan::host
