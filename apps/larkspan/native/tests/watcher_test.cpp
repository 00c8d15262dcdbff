// The inotify watcher and the "document-changed" events made from its reports.
#include "host/watcher.h"

#include "host/setup.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace larkspan::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Seen {
  WatchKind kind;
  fs::path path;
};

// Collects the watcher's reports from its thread and lets the test wait for one.
class Recorder {
 public:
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
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return contains_locked(kind, path); });
  }

  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  int errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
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
  void SetUp() override {
    auto created = Watcher::create(recorder_.callback());
    ASSERT_TRUE(created.ok());
    watcher_ = std::move(created.value());
  }
  // Joins the watcher thread before the recorder goes.
  void TearDown() override { watcher_.reset(); }

  static void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  larkspan::testing::TempDir dir_;
  const fs::path root_ = dir_.path();
  Recorder recorder_;
  std::unique_ptr<Watcher> watcher_;
};

TEST_F(WatcherTest, ReportsCreateModifyRemoveOfDirectEntries) {
  ASSERT_TRUE(watcher_->watch(root_).ok());
  const fs::path file = root_ / "a.json";

  write_file(file, "{}");
  EXPECT_TRUE(recorder_.wait_for(WatchKind::created, file));
  EXPECT_TRUE(recorder_.wait_for(WatchKind::modified, file));

  std::ofstream(file, std::ios::app) << " ";
  EXPECT_TRUE(recorder_.wait_for(WatchKind::modified, file));

  fs::remove(file);
  EXPECT_TRUE(recorder_.wait_for(WatchKind::removed, file));
  EXPECT_EQ(recorder_.errors(), 0);
}

TEST_F(WatcherTest, MovingAFileOverAnOpenOneCountsAsModified) {
  const fs::path target = root_ / "doc.json";
  const fs::path fresh = root_ / "doc.json.new";
  write_file(target, "[1]");
  write_file(fresh, "[2]");
  ASSERT_TRUE(watcher_->watch(root_).ok());

  fs::rename(fresh, target);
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
  std::ifstream(file) >> contents;
  EXPECT_EQ(contents, "[1]");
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
  EXPECT_NE(refused.error().find("(os error 2)"), std::string::npos) << refused.error();

  write_file(root_ / "still", "");
  EXPECT_TRUE(recorder_.wait_for(WatchKind::created, root_ / "still"));
}

TEST_F(WatcherTest, RefusesAFileAsFolder) {
  write_file(root_ / "plain", "");
  EXPECT_FALSE(watcher_->watch(root_ / "plain").ok());
}

TEST(WatcherLifetime, DestroysCleanlyWithAndWithoutThread) {
  auto idle = Watcher::create([](const WatchReport&) {});
  ASSERT_TRUE(idle.ok());
  idle.value().reset();

  auto busy = Watcher::create([](const WatchReport&) {});
  ASSERT_TRUE(busy.ok());
  ASSERT_TRUE(busy.value()->watch(fs::temp_directory_path()).ok());
  busy.value().reset();  // must join without hanging
}

// The watcher callback, fed reports by hand.
class WatchEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = dir_.write("a.json", "{}");
    b_ = dir_.write("b.json", "[]");
    auto ids = state_.path_ids.lock();
    (*ids)[a_] = 3;
    (*ids)[b_] = 7;
  }
  void report(WatchKind kind, std::vector<fs::path> paths) {
    on_watch_event(state_, app_, WatchEvent{kind, std::move(paths)});
  }
  std::vector<std::string> payloads() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : app_.events()) {
      EXPECT_EQ(name, "document-changed");
      out.push_back(payload);
    }
    return out;
  }

  larkspan::testing::TempDir dir_;
  AppState state_;
  larkspan::testing::FakeAppHandle app_;
  fs::path a_;
  fs::path b_;
};

TEST_F(WatchEventTest, EmitsOncePerDocumentOfAReport) {
  fs::create_symlink(a_, dir_.path() / "link.json");
  report(WatchKind::modified, {a_, b_, dir_.path() / "." / "a.json", dir_.path() / "link.json",
                               dir_.path() / "other.json"});
  EXPECT_EQ(payloads(), (std::vector<std::string>{"3", "7"}));
  report(WatchKind::created, {b_});
  EXPECT_EQ(payloads(), (std::vector<std::string>{"3", "7", "7"}));
}

TEST_F(WatchEventTest, ARemovedFileIsLookedUpAsReported) {
  fs::remove(a_);
  report(WatchKind::removed, {a_});
  EXPECT_EQ(payloads(), (std::vector<std::string>{"3"}));
}

TEST_F(WatchEventTest, IgnoresOtherKindsFailuresAndAPoisonedMap) {
  report(WatchKind::other, {a_});
  on_watch_event(state_, app_, WatchReport(support::error("read failed")));
  EXPECT_TRUE(app_.events().empty());
  state_.path_ids.poison();
  report(WatchKind::modified, {a_});
  EXPECT_TRUE(app_.events().empty());
}

TEST(SetupTest, StoresAWatcher) {
  larkspan::testing::FakeAppHandle app;
  AppState state;
  setup(state, app);
  EXPECT_NE(*state.watcher.lock(), nullptr);
}

TEST(SetupTest, APoisonedLockLeavesNoWatcher) {
  larkspan::testing::FakeAppHandle app;
  AppState state;
  state.watcher.poison();
  ::testing::internal::CaptureStderr();
  setup(state, app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "file watcher init failed: watcher lock poisoned\n");
  EXPECT_EQ(*state.watcher.lock(), nullptr);
}

// The whole road: open a file, change it on disk, receive the event.
class ChangeEventTest : public larkspan::testing::CommandTest {
 protected:
  void SetUp() override { setup(state_, app_); }
  // The watcher thread calls into app_, which the fixture destroys before state_.
  void TearDown() override {
    std::unique_ptr<Watcher> stopping = std::move(*state_.watcher.lock());
    stopping.reset();
  }
};

TEST_F(ChangeEventTest, AChangedOpenFileEmitsItsNewestId) {
  const std::uint32_t first = open_file("doc.json", "{}");
  // Opened again without writing it, so that no event of the first open is still on its way.
  const std::string args =
      "{\"path\":" + larkspan::testing::json_quote((dir_.path() / "doc.json").string()) + "}";
  ok("open_document", args);
  const std::uint32_t second = first + 1;
  EXPECT_EQ(state_.watched_dirs.lock()->size(), 1u);

  dir_.write("unrelated.json", "1");
  dir_.write("doc.json", "{\"a\":1}");
  ASSERT_TRUE(app_.wait_for_events(1, 10s));
  for (const auto& [name, payload] : app_.events()) {
    EXPECT_EQ(name, "document-changed");
    EXPECT_EQ(payload, std::to_string(second));
  }
}

TEST_F(ChangeEventTest, AFileReplacedByARenameIsReported) {
  const std::uint32_t id = open_file("doc.json", "{}");
  const fs::path fresh = dir_.write("doc.json.tmp", "[1]");
  fs::rename(fresh, dir_.path() / "doc.json");
  ASSERT_TRUE(app_.wait_for_events(1, 10s));
  EXPECT_EQ(app_.events().front().second, std::to_string(id));
}

TEST_F(ChangeEventTest, PastedDocumentsAndClosedOnesGetNoEvents) {
  open_text("{}", "doc.json");
  const std::uint32_t id = open_file("doc.json", "{}");
  EXPECT_EQ(ok("close_document", "{\"id\":" + std::to_string(id) + "}"), "null");
  const std::uint32_t marker = open_file("marker.json", "1");
  dir_.write("doc.json", "[]");
  dir_.write("marker.json", "2");
  ASSERT_TRUE(app_.wait_for_events(1, 10s));
  for (const auto& [name, payload] : app_.events()) EXPECT_EQ(payload, std::to_string(marker));
}

}  // namespace
}  // namespace larkspan::host
