// Watching open files: the watcher callback fed reports by hand, the setup step, and the whole
// road from a change on disk to the "document-changed" event.
#include "documents/watching.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace larkspan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using host::Watcher;
using host::WatchEvent;
using host::WatchKind;
using host::WatchReport;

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

// A folder reported removed or created stands for the open files directly inside it, each
// signalled once per report; a folder merely modified, or one further up, signals nothing.
TEST_F(WatchEventTest, AFolderRemovedOrCreatedSignalsTheFilesInIt) {
  const fs::path dir = dir_.path();
  report(WatchKind::modified, {dir});
  report(WatchKind::removed, {dir.parent_path()});
  EXPECT_TRUE(app_.events().empty());
  report(WatchKind::removed, {dir, a_});
  EXPECT_EQ(payloads(), (std::vector<std::string>{"3", "7"}));
  report(WatchKind::created, {dir / "."});
  EXPECT_EQ(payloads(), (std::vector<std::string>{"3", "7", "3", "7"}));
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
  setup_watcher(state, app);
  EXPECT_NE(*state.watcher.lock(), nullptr);
}

TEST(SetupTest, APoisonedLockLeavesNoWatcher) {
  larkspan::testing::FakeAppHandle app;
  AppState state;
  state.watcher.poison();
  ::testing::internal::CaptureStderr();
  setup_watcher(state, app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "file watcher init failed: watcher lock poisoned\n");
  EXPECT_EQ(*state.watcher.lock(), nullptr);
}

// The whole road: open a file, change it on disk, receive the event.
class ChangeEventTest : public larkspan::testing::CommandTest {
 protected:
  void SetUp() override { setup_watcher(state_, app_); }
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

// A handle that reads the changed file at each event, as the page's reload does, and records what
// it read.
class ReadingAppHandle : public AppHandle {
 public:
  explicit ReadingAppHandle(fs::path file) : file_(std::move(file)) {}
  support::Result<fs::path> app_config_dir() const override { return support::error("none"); }
  void emit(std::string_view, std::string_view) const override {
    std::string text = larkspan::testing::read_file(file_);
    std::lock_guard lock(mutex_);
    reads_.push_back(std::move(text));
    last_ = std::chrono::steady_clock::now();
    changed_.notify_all();
  }
  // Waits until an event read `text` (generous bound); the number of events then and the time
  // of the last.
  std::optional<std::pair<std::size_t, std::chrono::steady_clock::time_point>> wait_for_read(
      const std::string& text) const {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 20s, [&] { return !reads_.empty() && reads_.back() == text; })) {
      return std::nullopt;
    }
    return std::pair(reads_.size(), last_);
  }

 private:
  fs::path file_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<std::string> reads_;
  mutable std::chrono::steady_clock::time_point last_;
};

// A file that another program rewrites over and over: the events are paced (far fewer than the
// writes, no more than about one per 100 ms) and one comes after the last write, so a reload at
// the last event reads the final contents.
TEST(PacedChangeEventTest, ABurstOfWritesGivesFewEventsEndingWithTheFinalState) {
  larkspan::testing::TempDir dir;
  const fs::path file = fs::canonical(dir.write("log.json", "0"));
  ReadingAppHandle app(file);
  AppState state;
  setup_watcher(state, app);
  watch_file(state, file, 5);

  constexpr int kWrites = 1000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= kWrites; ++i) dir.write("log.json", std::to_string(i));
  const auto seen = app.wait_for_read(std::to_string(kWrites));
  ASSERT_TRUE(seen) << "no event read the final contents";
  const auto [events, last] = *seen;
  EXPECT_LT(events, static_cast<std::size_t>(kWrites / 10));
  // At most one per interval, plus the first and the one after the last.
  const auto intervals =
      std::chrono::duration_cast<std::chrono::milliseconds>(last - start) / 100ms;
  EXPECT_LE(events, static_cast<std::size_t>(intervals) + 2);
  // The watcher thread reports to `app` and reads `state`: stopped before either goes.
  std::unique_ptr<Watcher> stopping = std::move(*state.watcher.lock());
  stopping.reset();
}

// Whether file changes have settled: not while a change is held back, and once it has gone out.
TEST(ChangesSettledTest, WaitsForTheChangeHeldBack) {
  larkspan::testing::TempDir dir;
  const fs::path file = fs::canonical(dir.write("doc.json", "0"));
  larkspan::testing::FakeAppHandle app;
  AppState state;
  EXPECT_TRUE(changes_settled(state));
  ChangeEventPacer pacer(state, app);
  watch_file(state, file, 7);  // no watcher stored: only the path is recorded
  const WatchReport report = host::WatchEvent{WatchKind::modified, {file}};
  pacer.on_report(report);
  pacer.on_report(report);  // within the interval of the first: held
  EXPECT_EQ(app.events().size(), 1u);
  EXPECT_FALSE(changes_settled(state));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!changes_settled(state) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(changes_settled(state));
  EXPECT_EQ(app.events().size(), 2u);
  // Another state's pacer does not count.
  AppState other;
  EXPECT_TRUE(changes_settled(other));
}

}  // namespace
}  // namespace larkspan
