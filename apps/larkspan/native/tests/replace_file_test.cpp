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
      {".data.json.larkspan-4711-0-123456.tmp", true},
      {".a.b.c.larkspan-1-22-333.tmp", true},
      {".data.json.larkspan-4711-0-1.recovery", true},
      {".other.json.1-2-3.tmp", false},  // a name anyone might give a file
      {".data.json.4711-0-123456.tmp", false},
      {"data.json.larkspan-4711-0-123456.tmp", false},
      {".data.json.larkspan.tmp", false},
      {".data.json.larkspan-4711-0.tmp", false},
      {".data.json.larkspan-4711-x-1.tmp", false},
      {".data.json.larkspan-4711--1.tmp", false},
      {".larkspan-4711-0-1.tmp", false},
      {".data.json.larkspan-4711-0-1.tmp~", false},
      {".data.json.larkspan-4711-0-1.recovery.bak", false},
  };
  for (const auto& [name, ours] : cases) EXPECT_EQ(is_temporary_name(name), ours) << name;
}

// Leftovers made by hand: only the stale, unlocked regular files of our own name form go; a
// user's file of a similar name stays.
TEST(ReplaceFileTest, ASaveRemovesStaleLeftoversOnly) {
  testing::TempDir dir;
  const auto age = [](const fs::path& path, std::chrono::seconds by) {
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - by.count(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  };
  using std::chrono::hours;
  using std::chrono::seconds;
  const fs::path stale = dir.write(".big.json.larkspan-4242-0-17.tmp", "half a save");
  age(stale, hours(2));
  const fs::path other_target = dir.write(".notes.json.larkspan-4242-1-17.tmp", "another file's");
  age(other_target, hours(2));
  const fs::path fresh = dir.write(".big.json.larkspan-4243-0-18.tmp", "a save just begun");
  age(fresh, seconds(5));
  const fs::path locked = dir.write(".big.json.larkspan-4244-0-19.tmp", "a save at work");
  age(locked, hours(2));
  const int holder = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const fs::path unlike = dir.write(".big.json.tmp", "not ours");
  age(unlike, hours(2));
  const fs::path users = dir.write(".other.json.1-2-3.tmp", "the user's own");
  age(users, hours(2));
  const fs::path folder = dir.path() / ".big.json.larkspan-4245-0-20.tmp";
  fs::create_directory(folder);
  age(folder, hours(2));

  ASSERT_TRUE(replace_file(dir.path() / "big.json", "{}"));
  EXPECT_EQ(testing::read_file(dir.path() / "big.json"), "{}");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(other_target));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_TRUE(fs::exists(unlike));
  EXPECT_TRUE(fs::exists(users));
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
  EXPECT_EQ(failed.error(), "No space left on device (os error 28); the file is unchanged");
  EXPECT_EQ(testing::read_file(target), "[1,2,3]");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// A file with other hard links is written in place, so every name shows the new contents; a file
// with one name is still replaced by a rename (a new inode), as before.
TEST(ReplaceFileTest, AFileWithHardLinksKeepsThem) {
  const struct {
    std::string name;
    bool linked;
    std::string old_contents;
    std::string contents;
  } cases[] = {
      {"linked, longer", true, "[1]", "[1, 2, 3]"},
      {"linked, shorter", true, "{\"long\": \"old contents\"}", "{}"},
      {"linked, emptied", true, "[1]", ""},
      {"linked, over a buffer's worth", true, "[]", std::string(3 << 20, 'x')},
      {"one name", false, "[1]", "[1, 2, 3]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path first = dir.write("data.json", c.old_contents);
    const fs::path second = dir.path() / "copy.json";
    if (c.linked) fs::create_hard_link(first, second);
    ::chmod(first.c_str(), 0640);
    const ino_t before = inode_of(first);

    ASSERT_TRUE(replace_file(first, c.contents));
    // Compared as a whole, so that a long mismatch is not printed.
    EXPECT_TRUE(testing::read_file(first) == c.contents);
    EXPECT_EQ(inode_of(first) == before, c.linked);
    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (c.linked) {
      EXPECT_TRUE(testing::read_file(second) == c.contents);
      EXPECT_EQ(st.st_nlink, 2u);
      // Through the other name as well.
      ASSERT_TRUE(replace_file(second, "\"again\""));
      EXPECT_EQ(testing::read_file(first), "\"again\"");
      EXPECT_EQ(inode_of(second), before);
    }
    // Nothing of the save is left beside it.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_FALSE(is_temporary_name(entry.path().filename().string())) << entry.path();
    }
  }
}

// A save of a linked file that fails before the overwrite leaves it as it was, and nothing of the
// attempt. A recovery copy left by a cut-short overwrite stays through saves of other files and
// goes once its own file has been saved again.
TEST(ReplaceFileTest, RecoveryCopiesStayUntilTheirFileIsSavedAgain) {
  testing::TempDir dir;
  const fs::path target = dir.write("data.json", "old contents");
  fs::create_hard_link(target, dir.path() / "link.json");
  const auto failed = replace_file(target, [](const PieceWriter& write) -> support::Status {
    if (auto written = write("half"); !written.ok()) return written;
    return support::error("No space left on device (os error 28)");
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(testing::read_file(target), "old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

  const fs::path copy = dir.write(".data.json.larkspan-4242-0-17.recovery", "new contents");
  const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  ASSERT_TRUE(replace_file(dir.path() / "other.json", "1"));
  ASSERT_TRUE(replace_file(dir.path() / "link.json", "2"));
  EXPECT_TRUE(fs::exists(copy));
  ASSERT_TRUE(replace_file(target, "3"));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(testing::read_file(dir.path() / "link.json"), "3");
}

}  // namespace
}  // namespace larkspan::host
