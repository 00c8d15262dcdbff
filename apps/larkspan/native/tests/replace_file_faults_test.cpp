// Saving onto a full disk, under a file-size limit and killed part-way, on each way a file is
// replaced (a new file renamed over it; in place for a file with other hard links, and where the
// folder refuses new files): afterwards the file holds its old contents or its new ones, and the
// error says which.
#include "host/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "commands/handler.h"
#include "test_support.h"

namespace larkspan::host {
namespace {

namespace fs = std::filesystem;

const std::string kNoSpace = "No space left on device (os error 28); the file is unchanged";
const std::string kTooLarge = "File too large (os error 27); the file is unchanged";

// What `bytes` are beside the old and the new contents; a mix is told by its size only, so that
// megabytes are never printed.
std::string described(const std::string& bytes, const std::string& old_contents,
                      const std::string& new_contents) {
  if (bytes == old_contents) return "old";
  if (bytes == new_contents) return "new";
  return "a mix of " + std::to_string(bytes.size()) + " bytes";
}

void put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::uint64_t free_bytes(const fs::path& folder) {
  struct statvfs st {};
  EXPECT_EQ(::statvfs(folder.c_str(), &st), 0);
  return std::uint64_t{st.f_bavail} * st.f_frsize;
}

// A file system of its own, mounted over a fresh folder for the test's lifetime. Mounting needs
// root: elsewhere `mounted()` is false and the test skips.
class OwnFileSystem {
 public:
  OwnFileSystem(const char* type, const char* options) {
    mounted_ = ::mount(type, dir_.path().c_str(), type, 0, options) == 0;
  }
  ~OwnFileSystem() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  OwnFileSystem(const OwnFileSystem&) = delete;
  OwnFileSystem& operator=(const OwnFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const fs::path& path() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
  bool mounted_ = false;
};

struct ChildLimits {
  std::optional<rlim_t> file_size;  // RLIMIT_FSIZE
  bool refused_folder = false;      // run as another user (when root) so that 0555 folders bind
};

// Runs `save` in a child process under `limits`, with SIGXFSZ ignored so that a write over the
// limit fails with EFBIG instead of ending the process; answers its error text, "" on success.
std::string in_child(const ChildLimits& limits, const std::function<support::Status()>& save) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    if (limits.refused_folder && ::geteuid() == 0 &&
        (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      std::_Exit(2);
    }
    if (limits.file_size) {
      const rlimit limit{*limits.file_size, *limits.file_size};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
    }
    const support::Status saved = save();
    const std::string text = saved.ok() ? "" : saved.error();
    const bool sent =
        ::write(pipe_fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    std::_Exit(sent ? 0 : 4);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return text;
}

enum class Way { renamed, linked, refused_folder };

struct FaultCase {
  const char* name;
  Way way;
  std::size_t old_size;
  std::size_t new_size;
  std::string error;  // "" when the save completes
};

// Saves `new_size` bytes over a file of `old_size` in `base`/folder by the case's way, in a child
// under `limit`, and checks the bytes on disk afterwards, what is left beside them and the error;
// on a file system of the test's own (`own_disk`), that a refused save gave back all room it took.
void run_fault_case(const fs::path& base, const FaultCase& c, std::optional<rlim_t> limit,
                    bool own_disk) {
  SCOPED_TRACE(c.name);
  const fs::path folder = base / "folder";
  fs::create_directory(folder);
  const std::string old_contents(c.old_size, 'o');
  const std::string new_contents(c.new_size, 'n');
  const fs::path target = folder / "two.json";
  const fs::path link = folder / "link.json";
  put(target, old_contents);
  fs::permissions(target, fs::perms(0666));
  std::set<std::string> expected_names = {"two.json"};
  if (c.way == Way::linked) {
    fs::create_hard_link(target, link);
    expected_names.insert("link.json");
  }
  const bool refused = c.way == Way::refused_folder;
  if (refused) fs::permissions(folder, fs::perms(0555));
  const std::uint64_t free_before = free_bytes(folder);

  const std::string error = in_child(
      {limit, refused}, [&] { return replace_file(target, std::string_view(new_contents)); });

  fs::permissions(folder, fs::perms(0755));
  EXPECT_EQ(error, c.error);
  const std::string expected = c.error.empty() ? "new" : "old";
  EXPECT_EQ(described(testing::read_file(target), old_contents, new_contents), expected);
  if (c.way == Way::linked) {
    EXPECT_EQ(described(testing::read_file(link), old_contents, new_contents), expected);
  }
  EXPECT_EQ(names_in(folder), expected_names);  // no temporary file, no recovery copy
  // The copy and any room reserved are given back.
  if (own_disk && !c.error.empty()) {
    EXPECT_EQ(free_bytes(folder), free_before);
  }
  fs::remove_all(folder);
}

// Saves over `base`/refusing/data.json, which holds `old_contents` in a folder that refuses new
// files, contents of two pieces made anew on each call, the second call failing with `failure`
// after its first piece; answers the error text.
std::string save_failing_on_second_run(const fs::path& base, const std::string& old_contents,
                                       const std::string& failure) {
  const fs::path folder = base / "refusing";
  fs::create_directory(folder);
  const fs::path target = folder / "data.json";
  put(target, old_contents);
  fs::permissions(target, fs::perms(0666));
  fs::permissions(folder, fs::perms(0555));
  const std::string error = in_child({std::nullopt, true}, [&] {
    int run = 0;
    return replace_file(target, [&](const PieceWriter& write) -> support::Status {
      if (auto written = write(std::string(600, 'n')); !written.ok()) return written;
      if (++run == 2) return support::error(failure);
      return write(std::string(600, 'n'));
    });
  });
  fs::permissions(folder, fs::perms(0755));
  return error;
}

// The disk of the report: 4 MiB holding a file of 1,000,000 bytes.
TEST(ReplaceFileFaults, AFullDiskLeavesTheOldFileWhole) {
  OwnFileSystem disk("tmpfs", "size=4m,mode=0755");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  const FaultCase cases[] = {
      {"one name, room for the new file", Way::renamed, 1'000'000, 3'000'004, ""},
      {"one name, no room", Way::renamed, 1'000'000, 3'500'000, kNoSpace},
      {"several links, room for the copy but not the file", Way::linked, 1'000'000, 3'000'004,
       kNoSpace},
      {"several links, no room for the copy", Way::linked, 1'000'000, 3'500'000, kNoSpace},
      {"several links, room for both", Way::linked, 1'000'000, 1'500'000, ""},
      {"folder refuses new files, room to grow", Way::refused_folder, 1'000'000, 3'000'004, ""},
      {"folder refuses new files, no room", Way::refused_folder, 1'000'000, 4'500'000, kNoSpace},
      {"folder refuses new files, shorter", Way::refused_folder, 3'000'000, 10, ""},
  };
  for (const FaultCase& c : cases) run_fault_case(disk.path(), c, std::nullopt, true);
}

TEST(ReplaceFileFaults, AFileSizeLimitLeavesTheOldFileWhole) {
  testing::TempDir dir;
  const FaultCase cases[] = {
      {"one name", Way::renamed, 1'000'000, 3'000'004, kTooLarge},
      {"several links", Way::linked, 1'000'000, 3'000'004, kTooLarge},
      {"several links, an old file over the limit", Way::linked, 3'000'000, 1'500'000, ""},
      {"folder refuses new files", Way::refused_folder, 1'000'000, 3'000'004, kTooLarge},
      {"folder refuses new files, one byte over", Way::refused_folder, 1'000'000, 2'000'001,
       kTooLarge},
      {"folder refuses new files, at the limit", Way::refused_folder, 1'000'000, 2'000'000, ""},
      {"folder refuses new files, an old file over the limit", Way::refused_folder, 3'000'000,
       1'500'000, ""},
  };
  for (const FaultCase& c : cases) run_fault_case(dir.path(), c, 2'000'000, false);
}

// "save_text" passes the note on, after its own words.
TEST(ReplaceFileFaults, SaveTextSaysWhatBecameOfTheFile) {
  testing::TempDir dir;
  const std::string old_contents(1000, 'o');
  const fs::path target = dir.write("two.json", old_contents);
  fs::create_hard_link(target, dir.path() / "link.json");
  const std::string args = "{\"path\":" + testing::json_quote(target.string()) +
                           ",\"contents\":\"" + std::string(3000, 'n') + "\"}";
  const std::string error = in_child({2000, false}, [&]() -> support::Status {
    AppState state;
    testing::FakeAppHandle app;
    auto reply = invoke_handler(state, app, "save_text", args);
    if (!reply || reply->ok()) return {};
    return support::error(reply->error());
  });
  EXPECT_EQ(error, "could not save file: " + kTooLarge);
  EXPECT_EQ(testing::read_file(dir.path() / "link.json"), old_contents);
}

// Where the file system cannot reserve room ahead (ramfs), the part past the old end is written
// first and cut off again if that fails; the old bytes are overwritten only after it.
TEST(ReplaceFileFaults, WithoutRoomReservedThePartPastTheOldEndGoesFirst) {
  OwnFileSystem disk("ramfs", "mode=0755");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a file system needs root";
  const FaultCase cases[] = {
      {"several links, longer", Way::linked, 1'000'000, 3'000'004, ""},
      {"several links, shorter", Way::linked, 3'000'004, 1'000'000, ""},
      {"folder refuses new files, longer", Way::refused_folder, 1'000'000, 3'000'004, ""},
      {"folder refuses new files, shorter", Way::refused_folder, 3'000'004, 1'000'000, ""},
  };
  for (const FaultCase& c : cases) run_fault_case(disk.path(), c, std::nullopt, true);
  run_fault_case(disk.path(),
                 {"folder refuses new files, over the limit", Way::refused_folder, 1'000'000,
                  3'000'004, kTooLarge},
                 2'000'000, true);

  // Contents made while written are made again for each pass; a pass that fails before the old
  // bytes are reached leaves the file as it was, its length included.
  EXPECT_EQ(save_failing_on_second_run(disk.path(), "old contents", "the second pass failed"),
            "the second pass failed; the file is unchanged");
  EXPECT_EQ(testing::read_file(disk.path() / "refusing" / "data.json"), "old contents");
}

// A failure once the old bytes are being overwritten says the file is damaged and where the
// whole new contents are; where the folder refuses new files there is no such place.
TEST(ReplaceFileFaults, AFailureAfterTheFirstOldByteSaysTheFileIsDamaged) {
  testing::TempDir dir;
  EXPECT_EQ(save_failing_on_second_run(dir.path(), std::string(1000, 'o'),
                                       "Input/output error (os error 5)"),
            "Input/output error (os error 5); the file is damaged: it holds part of the new "
            "contents, and no whole copy of them could be kept, as its folder refuses new "
            "files");
}

// Starts a child that saves `contents` over `target` and kills it once `cut_here` holds; answers
// whether it was killed there (false: it had finished first).
bool killed_mid_save(const fs::path& target, const std::string& contents,
                     const std::function<bool()>& cut_here) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Behind the watcher, so that it sees the save at the stage it waits for.
    [[maybe_unused]] const int niceness = ::nice(19);
    std::_Exit(replace_file(target, std::string_view(contents)).ok() ? 0 : 1);
  }
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    if (cut_here()) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The largest of the files that replace_file makes beside its target.
std::uintmax_t largest_save_file(const fs::path& folder) {
  std::uintmax_t largest = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!is_temporary_name(entry.path().filename().string())) continue;
    largest = std::max(largest, entry.file_size(ec));
  }
  return largest;
}

// A save killed at each stage: the file is old or new; where it was being overwritten in place,
// a recovery copy beside it holds the whole new contents; a recovery copy is never partial.
TEST(ReplaceFileFaults, ASaveKilledMidWay) {
  const std::string old_contents(16 << 20, 'o');
  const std::string new_contents(64 << 20, 'n');
  const auto first_byte_changed = [](const fs::path& target) {
    return [target] {
      const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
      char first = 'o';
      [[maybe_unused]] const ssize_t n = ::pread(fd, &first, 1, 0);
      ::close(fd);
      return first != 'o';
    };
  };
  const auto copy_under_way = [](const fs::path& folder) {
    return [folder] { return largest_save_file(folder) >= (4u << 20); };
  };
  const struct {
    const char* name;
    bool linked;
    bool while_overwritten;  // else while the new file or the copy is written
  } cases[] = {
      {"one name, while the new file is written", false, false},
      {"several links, while the copy is written", true, false},
      {"several links, while the file is overwritten", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path target = dir.write("big.json", old_contents);
    const fs::path link = dir.path() / "link.json";
    if (c.linked) fs::create_hard_link(target, link);
    // Retried a few times in case the save outruns the watcher.
    bool cut = false;
    for (int attempt = 0; attempt < 5 && !cut; ++attempt) {
      put(target, old_contents);
      cut = killed_mid_save(target, new_contents,
                            c.while_overwritten ? std::function<bool()>(first_byte_changed(target))
                                                : copy_under_way(dir.path()));
    }
    EXPECT_TRUE(cut) << "the save always finished before it could be killed";

    const std::string bytes = testing::read_file(target);
    std::optional<std::string> recovery;
    for (const std::string& name : names_in(dir.path())) {
      if (!name.ends_with(".recovery")) continue;
      EXPECT_EQ(described(testing::read_file(dir.path() / name), old_contents, new_contents), "new")
          << name;
      recovery = name;
    }
    if (c.while_overwritten) {
      EXPECT_TRUE(bytes == old_contents || bytes == new_contents || recovery)
          << described(bytes, old_contents, new_contents) << " with no recovery copy";
      if (c.linked) {
        EXPECT_TRUE(testing::read_file(link) == bytes);
      }
    } else {
      EXPECT_EQ(described(bytes, old_contents, new_contents), "old");
      EXPECT_FALSE(recovery);
    }
    // The next save of the file completes and takes the leftovers away.
    ASSERT_TRUE(replace_file(target, std::string_view("{}")));
    for (const std::string& name : names_in(dir.path())) {
      EXPECT_FALSE(name.ends_with(".recovery")) << name;
    }
  }
}

}  // namespace
}  // namespace larkspan::host
