// Files read ahead of their "open_document": the hand-over between the reading thread and the
// command, and what the command does with a file that changed meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "documents/opening.h"
#include "state/opens_ahead.h"
#include "test_support.h"

namespace larkspan {
namespace {

using namespace std::chrono_literals;
using testing::json_quote;

// A preparation that records which paths it was asked for, and holds "slow" paths until told.
struct Preparer {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> asked;
  bool go = false;

  OpensAhead::Prepare fn() {
    return [this](const std::string& path) -> std::optional<PreparedOpen> {
      std::unique_lock lock(mutex);
      asked.push_back(path);
      changed.notify_all();
      if (path.starts_with("slow")) changed.wait(lock, [this] { return go; });
      if (path.starts_with("bad")) return std::nullopt;
      PreparedOpen prepared;
      prepared.built.doc.path = path;
      return prepared;
    };
  }
  void wait_asked(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return asked.size() >= n; });
  }
  void release_slow() {
    const std::lock_guard lock(mutex);
    go = true;
    changed.notify_all();
  }
};

TEST(OpensAheadTest, TakeWaitsForTheFileUnderWayAndHandsEachOutOnce) {
  Preparer preparer;
  OpensAhead ahead;
  ahead.start({"slow.json", "b.json", "bad.json"}, preparer.fn());
  preparer.wait_asked(1);
  std::atomic<bool> taken = false;
  std::thread page([&] {
    auto got = ahead.take("slow.json");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->built.doc.path, "slow.json");
    taken = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(taken.load());  // still being read
  preparer.release_slow();
  page.join();
  EXPECT_FALSE(ahead.take("slow.json").has_value());
  preparer.wait_asked(3);
  auto second = ahead.take("b.json");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->built.doc.path, "b.json");
  EXPECT_FALSE(ahead.take("bad.json").has_value());    // could not be read ahead
  EXPECT_FALSE(ahead.take("other.json").has_value());  // never asked for
}

TEST(OpensAheadTest, APathNotBegunIsLeftToItsCommand) {
  Preparer preparer;
  OpensAhead ahead;
  ahead.start({"slow.json", "later.json", "last.json"}, preparer.fn());
  preparer.wait_asked(1);
  // The command does not wait for the files before it; the thread then skips the path.
  EXPECT_FALSE(ahead.take("later.json").has_value());
  preparer.release_slow();
  preparer.wait_asked(2);
  EXPECT_TRUE(ahead.take("last.json").has_value());
  const std::lock_guard lock(preparer.mutex);
  EXPECT_EQ(preparer.asked, (std::vector<std::string>{"slow.json", "last.json"}));
}

TEST(OpensAheadTest, WhatIsNotTakenIsReleased) {
  {
    Preparer preparer;
    OpensAhead ahead;
    ahead.start({"a.json", "slow.json", "c.json"}, preparer.fn());
    preparer.wait_asked(2);
    ahead.release();  // a page ended: a.json goes, the one under way is dropped when read
    preparer.release_slow();
    EXPECT_FALSE(ahead.take("a.json").has_value());
    EXPECT_FALSE(ahead.take("slow.json").has_value());
    EXPECT_FALSE(ahead.take("c.json").has_value());
    const std::lock_guard lock(preparer.mutex);
    EXPECT_EQ(preparer.asked.size(), 2u);
  }
  Preparer preparer;
  OpensAhead ahead;
  ahead.start({"a.json"}, preparer.fn(), 10ms);
  preparer.wait_asked(1);
  // Kept only for a while once read: long enough for a page that starts, not for ever.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(ahead.take("a.json").has_value());
}

class OpenAheadTest : public testing::CommandTest {
 protected:
  std::string open(const std::filesystem::path& path) {
    return ok("open_document", "{\"path\":" + json_quote(path.string()) + "}");
  }
  // Reads `path` ahead as the start does, and waits until it is read.
  void read_ahead(const std::filesystem::path& path) {
    std::atomic<bool> done = false;
    state_.opens_ahead.start({path.string()}, [&](const std::string& p) {
      auto prepared = prepare_file(p);
      done = true;
      return prepared ? std::optional<PreparedOpen>(std::move(prepared).value()) : std::nullopt;
    });
    while (!done) std::this_thread::sleep_for(1ms);
  }
  std::string text_of(std::uint32_t id) {
    auto held = state_.documents.lock();
    return std::string(held->at(id).text.bytes());
  }
};

TEST_F(OpenAheadTest, TheCommandTakesWhatWasReadAhead) {
  const auto path = dir_.write("a.json", "{\"a\":[1,2]}");
  const std::string plain = open(path);
  read_ahead(path);
  const std::string ahead = open(path);
  // The same answer but for the id, drawn by the command in its turn.
  EXPECT_EQ(ahead.substr(ahead.find(',')), plain.substr(plain.find(',')));
  EXPECT_TRUE(ahead.starts_with("{\"id\":1,"));
  EXPECT_EQ(text_of(1), "{\"a\":[1,2]}");
  EXPECT_EQ(state_.path_ids.lock()->at(path), 1u);  // watched like any open
  EXPECT_NE(ok("get_tree_window", R"({"id":1,"offset":0,"limit":10})").find("\"total\":2"),
            std::string::npos);
}

TEST_F(OpenAheadTest, AFileChangedSinceIsReadAgain) {
  const auto path = dir_.write("a.json", "[1]");
  read_ahead(path);
  std::this_thread::sleep_for(5ms);  // a later modification time, whatever the clock's grain
  dir_.write("a.json", "[1,2,3]");
  EXPECT_NE(open(path).find("\"node_count\":4"), std::string::npos);
  EXPECT_EQ(text_of(0), "[1,2,3]");
}

TEST_F(OpenAheadTest, AFileMissingWhenReadAheadOpensOnceThere) {
  const auto late = dir_.path() / "late.json";
  read_ahead(late);
  dir_.write("late.json", "{}");
  EXPECT_NE(open(late).find("\"node_count\":1"), std::string::npos);
}

}  // namespace
}  // namespace larkspan
