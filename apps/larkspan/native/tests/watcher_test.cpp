// The inotify watcher: its reports on the direct entries of the watched folders.
#include "host/watcher.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace larkspan::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One recorded path of a report; the recorder flattens each multi-path report into one of these
// per path, so lookups compare a single kind and path.
struct Seen {
  WatchKind kind;
  fs::path path;
};

// Collects the watcher's reports from its thread and lets the test wait for one.
class Recorder {
 public:
  // The returned callback runs on the watcher's thread and captures `this`, so the recorder must
  // outlive the watcher. A failed report only bumps the error count; a successful one appends one
  // entry per path. Waiters are woken under the lock after either case.
  WatchCallback callback() {
    return [this](const WatchReport& report) {
      std::lock_guard lock(mutex_);
      if (!report.ok()) {
        ++errors_;
      } else {
        for (const auto& path : report->paths) seen_.push_back({report->kind, path});
      }
      changed_.notify_all();
    };
  }

  // Waits until a report of `kind` about `path` arrived (generous bound: the event is normally
  // there within milliseconds).
  bool wait_for(WatchKind kind, const fs::path& path) {
    // The predicate scans everything recorded so far, so a report that arrived before this call
    // also satisfies it. The result is false only when 10 s pass without a match.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return contains_locked(kind, path); });
  }

  // Returns a copy taken under the lock, so a test can loop over it while the watcher thread keeps
  // appending.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  int errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  // Caller must already hold `mutex_`; both `wait_for` and the predicate run with it locked.
  bool contains_locked(WatchKind kind, const fs::path& path) const {
    return std::any_of(seen_.begin(), seen_.end(),
                       [&](const Seen& s) { return s.kind == kind && s.path == path; });
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> seen_;
  int errors_ = 0;
};

class WatcherTest : public ::testing::Test {
 protected:
  // A failed create aborts the test here, and TearDown then resets a null pointer.
  void SetUp() override {
    auto created = Watcher::create(recorder_.callback());
    ASSERT_TRUE(created.ok());
    watcher_ = std::move(created.value());
  }
  // Joins the watcher thread before the recorder goes.
  void TearDown() override { watcher_.reset(); }

  static void write_file(const fs::path& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the whole write
    // and close are done before the next line runs.
    std::ofstream(path, std::ios::binary) << text;
  }

  larkspan::testing::TempDir dir_;
  // Initialised from `dir_`, which works only because `dir_` is declared above it.
  const fs::path root_ = dir_.path();
  Recorder recorder_;
  // Declared last, so on destruction it goes first, before the recorder its callback points into
  // and before the folder it watches.
  std::unique_ptr<Watcher> watcher_;
};

TEST_F(WatcherTest, ReportsCreateModifyRemoveOfDirectEntries) {
  ASSERT_TRUE(watcher_->watch(root_).ok());
  const fs::path file = root_ / "a.json";

  // A single write of a new file is expected to yield both a created and a modified report for it.
  write_file(file, "{}");
  EXPECT_TRUE(recorder_.wait_for(WatchKind::created, file));
  EXPECT_TRUE(recorder_.wait_for(WatchKind::modified, file));

  std::ofstream(file, std::ios::app) << " ";
  EXPECT_TRUE(recorder_.wait_for(WatchKind::modified, file));

  fs::remove(file);
  EXPECT_TRUE(recorder_.wait_for(WatchKind::removed, file));
  EXPECT_EQ(recorder_.errors(), 0);
}

// Both files exist before watching starts, so their creation is never recorded; only the rename
// is.
TEST_F(WatcherTest, MovingAFileOverAnOpenOneCountsAsModified) {
  const fs::path target = root_ / "doc.json";
  const fs::path fresh = root_ / "doc.json.new";
  write_file(target, "[1]");
  write_file(fresh, "[2]");
  ASSERT_TRUE(watcher_->watch(root_).ok());

  fs::rename(fresh, target);
  // The rename is expected to report both the target and the source path, each as modified.
  EXPECT_TRUE(recorder_.wait_for(WatchKind::modified, target));
  EXPECT_TRUE(recorder_.wait_for(WatchKind::modified, fresh));
}

TEST_F(WatcherTest, IgnoresEntriesOfSubfolders) {
  const fs::path sub = root_ / "sub";
  fs::create_directory(sub);
  ASSERT_TRUE(watcher_->watch(root_).ok());

  write_file(sub / "inner.json", "1");
  // The marker comes after the inner write; once it is seen, the inner event would have been too.
  write_file(root_ / "marker", "");
  ASSERT_TRUE(recorder_.wait_for(WatchKind::created, root_ / "marker"));
  // Every recorded path is checked, not just those of one kind.
  for (const Seen& s : recorder_.seen()) {
    EXPECT_NE(s.path, sub / "inner.json");
  }
}

// Reading a document (as a reload does) must not look like a change, or reloads would loop.
TEST_F(WatcherTest, ReadingAFileReportsNothing) {
  const fs::path file = root_ / "read.json";
  write_file(file, "[1]");
  ASSERT_TRUE(watcher_->watch(root_).ok());
  std::string contents;
  // `>>` reads one whitespace-delimited token; "[1]" has no whitespace, so the whole contents come
  // back.
  std::ifstream(file) >> contents;
  EXPECT_EQ(contents, "[1]");
  // The marker acts as a barrier: its report comes after anything the read could have caused.
  write_file(root_ / "marker", "");
  ASSERT_TRUE(recorder_.wait_for(WatchKind::created, root_ / "marker"));
  for (const Seen& s : recorder_.seen()) EXPECT_NE(s.path, file);
}

TEST_F(WatcherTest, AddingAFolderKeepsWatchingTheEarlierOnes) {
  const fs::path first = root_ / "one";
  const fs::path second = root_ / "two";
  fs::create_directory(first);
  fs::create_directory(second);
  ASSERT_TRUE(watcher_->watch(first).ok());
  write_file(first / "before", "");
  ASSERT_TRUE(recorder_.wait_for(WatchKind::created, first / "before"));

  // Adding a second folder must leave the first one's watch in place, which the writes below
  // check.
  ASSERT_TRUE(watcher_->watch(second).ok());
  ASSERT_TRUE(watcher_->watch(first).ok());  // a folder already watched is accepted again
  write_file(first / "after", "");
  write_file(second / "new", "");
  EXPECT_TRUE(recorder_.wait_for(WatchKind::created, first / "after"));
  EXPECT_TRUE(recorder_.wait_for(WatchKind::created, second / "new"));
}

TEST_F(WatcherTest, RefusesAMissingFolderAndKeepsRunning) {
  ASSERT_TRUE(watcher_->watch(root_).ok());
  const auto refused = watcher_->watch(root_ / "missing");
  ASSERT_FALSE(refused.ok());
  // The refusal must carry the OS error text; the stream output shows the full message if it does
  // not.
  EXPECT_NE(refused.error().find("(os error 2)"), std::string::npos) << refused.error();

  // After the refusal the earlier watch still delivers events.
  write_file(root_ / "still", "");
  EXPECT_TRUE(recorder_.wait_for(WatchKind::created, root_ / "still"));
}

TEST_F(WatcherTest, RefusesAFileAsFolder) {
  write_file(root_ / "plain", "");
  EXPECT_FALSE(watcher_->watch(root_ / "plain").ok());
}

// Idle only once what the kernel queued has been read and its reports have returned.
TEST(WatcherIdle, BusyWhileAnEventIsQueuedOrBeingReported) {
  larkspan::testing::TempDir dir;
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool release = false;
  // The callback blocks the watcher thread until `release` is set, holding it in the middle of
  // reporting so the test can observe `idle()` at that point.
  auto created = Watcher::create([&](const WatchReport&) {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  ASSERT_TRUE(created.ok());
  std::unique_ptr<Watcher> watcher = std::move(created.value());
  ASSERT_TRUE(watcher->watch(dir.path()).ok());
  // Nothing written yet, so the watcher is idle right after the watch is set.
  EXPECT_TRUE(watcher->idle());

  std::ofstream(dir.path() / "a.json") << "1";
  EXPECT_FALSE(watcher->idle());  // queued, or read and held in the callback
  {
    std::unique_lock lock(mutex);
    // Waits until the watcher thread is inside the callback; a 10 s timeout fails the test.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return entered; }));
  }
  // The report has been read from the kernel but the callback has not returned, so the watcher is
  // still busy.
  EXPECT_FALSE(watcher->idle());
  {
    std::lock_guard lock(mutex);
    // Set under the lock so the callback's wait predicate sees it; the notify follows outside the
    // lock.
    release = true;
  }
  changed.notify_all();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // `idle()` offers no wait, so it is polled every millisecond for up to 10 s.
  while (!watcher->idle() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(watcher->idle());
}

TEST(WatcherLifetime, DestroysCleanlyWithAndWithoutThread) {
  // The first watcher is never given a folder before it is destroyed; the second watches the
  // system temp folder first.
  auto idle = Watcher::create([](const WatchReport&) {});
  ASSERT_TRUE(idle.ok());
  idle.value().reset();

  auto busy = Watcher::create([](const WatchReport&) {});
  ASSERT_TRUE(busy.ok());
  ASSERT_TRUE(busy.value()->watch(fs::temp_directory_path()).ok());
  busy.value().reset();  // must join without hanging
}

}  // namespace
}  // namespace larkspan::host
