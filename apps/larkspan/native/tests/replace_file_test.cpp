// Replacing a file whole: what an earlier save cut short leaves behind is tidied by the next one.
#include "host/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace larkspan::host {
namespace {

namespace fs = std::filesystem;

TEST(ReplaceFileTest, TemporaryNames) {
  const std::pair<std::string_view, bool> cases[] = {
      {".data.json.4711-0-123456.tmp", true}, {".a.b.c.1-22-333.tmp", true},
      {"data.json.4711-0-123456.tmp", false}, {".data.json.tmp", false},
      {".data.json.4711-0.tmp", false},       {".data.json.4711-x-1.tmp", false},
      {".data.json.4711--1.tmp", false},      {".4711-0-1.tmp", false},
      {".data.json.4711-0-1.tmp~", false},
  };
  for (const auto& [name, ours] : cases) EXPECT_EQ(is_temporary_name(name), ours) << name;
}

// Leftovers made by hand: only the stale, unlocked regular files of our own name form go.
TEST(ReplaceFileTest, ASaveRemovesStaleLeftoversOnly) {
  testing::TempDir dir;
  const auto age = [](const fs::path& path, std::chrono::seconds by) {
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - by.count(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  };
  using std::chrono::hours;
  using std::chrono::seconds;
  const fs::path stale = dir.write(".big.json.4242-0-17.tmp", "half a save");
  age(stale, hours(2));
  const fs::path other_target = dir.write(".notes.json.4242-1-17.tmp", "another file's");
  age(other_target, hours(2));
  const fs::path fresh = dir.write(".big.json.4243-0-18.tmp", "a save just begun");
  age(fresh, seconds(5));
  const fs::path locked = dir.write(".big.json.4244-0-19.tmp", "a save at work");
  age(locked, hours(2));
  const int holder = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const fs::path unlike = dir.write(".big.json.tmp", "not ours");
  age(unlike, hours(2));
  const fs::path folder = dir.path() / ".big.json.4245-0-20.tmp";
  fs::create_directory(folder);
  age(folder, hours(2));

  ASSERT_TRUE(replace_file(dir.path() / "big.json", "{}"));
  EXPECT_EQ(testing::read_file(dir.path() / "big.json"), "{}");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(other_target));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_TRUE(fs::exists(unlike));
  EXPECT_TRUE(fs::exists(folder));
  ::close(holder);

  // With its writer gone, the locked one is a leftover too; a save into another folder leaves
  // this one alone.
  testing::TempDir elsewhere;
  ASSERT_TRUE(replace_file(elsewhere.path() / "big.json", "[]"));
  EXPECT_TRUE(fs::exists(locked));
  ASSERT_TRUE(replace_file(dir.path() / "big.json", "[]"));
  EXPECT_FALSE(fs::exists(locked));
  // Nothing of the saves themselves is left.
  std::size_t left = 0;
  for (const auto& entry : fs::directory_iterator(elsewhere.path())) {
    left += is_temporary_name(entry.path().filename().string());
  }
  EXPECT_EQ(left, 0u);
}

// Contents made while they are written arrive whole, in order; a failure part way leaves the
// old file as it was and nothing of the attempt behind.
TEST(ReplaceFileTest, ContentsMadeWhileWritten) {
  testing::TempDir dir;
  const fs::path target = dir.write("out.json", "old contents");
  ASSERT_TRUE(replace_file(target, [](const PieceWriter& write) -> support::Status {
    for (const std::string_view piece : {"[1,", "", "2,", "3]"}) {
      if (auto written = write(piece); !written.ok()) return written;
    }
    return {};
  }));
  EXPECT_EQ(testing::read_file(target), "[1,2,3]");

  const auto failed = replace_file(target, [](const PieceWriter& write) -> support::Status {
    if (auto written = write(std::string(1 << 20, 'x')); !written.ok()) return written;
    return support::error("No space left on device (os error 28)");
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "No space left on device (os error 28)");
  EXPECT_EQ(testing::read_file(target), "[1,2,3]");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace larkspan::host
