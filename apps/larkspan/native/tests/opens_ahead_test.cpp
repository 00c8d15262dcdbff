// Files read ahead of their "open_document": the hand-over between the reading thread and the
// command, and what the command does with a file that changed meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "documents/document_store.h"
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

TEST(OpensAheadTest, TakeReadyHandsOutOnlyWhatIsReadyNow) {
  Preparer preparer;
  OpensAhead ahead;
  ahead.start({"slow.json", "b.json", "bad.json"}, preparer.fn());
  preparer.wait_asked(1);
  // Neither the file under way nor one not begun is waited for, and both stay for take().
  EXPECT_FALSE(ahead.take_ready("slow.json").has_value());
  EXPECT_FALSE(ahead.take_ready("b.json").has_value());
  preparer.release_slow();
  auto slow = ahead.take("slow.json");
  ASSERT_TRUE(slow.has_value());
  preparer.wait_asked(3);
  auto b = ahead.take_ready("b.json");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->built.doc.path, "b.json");
  EXPECT_FALSE(ahead.take_ready("b.json").has_value());  // handed out once
  EXPECT_FALSE(ahead.take("b.json").has_value());
  // A file that could not be read ahead is not given; its own open reads it and says why.
  EXPECT_FALSE(ahead.take_ready("bad.json").has_value());
  EXPECT_FALSE(ahead.take("bad.json").has_value());
  EXPECT_FALSE(ahead.take_ready("other.json").has_value());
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
  using CommandTest::read_ahead;
  void read_ahead(const std::filesystem::path& path) { read_ahead(std::vector{path}); }
  // The arguments {"id":id} followed by `rest`, when given.
  static std::string args_of(std::uint32_t id, std::string_view rest = {}) {
    std::string out = "{\"id\":";
    out += std::to_string(id);
    if (!rest.empty()) {
      out += ',';
      out += rest;
    }
    out += '}';
    return out;
  }
  std::string window(std::uint32_t id) {
    return ok("get_tree_window", args_of(id, R"("offset":0,"limit":100)"));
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

// The tree expanded ahead is what "expand_to_depth" to that depth makes, whatever the view did
// before it, and nothing else sees it: another depth, no expansion at all, or new contents give
// the pages of a document opened without a head start.
TEST_F(OpenAheadTest, TheTreeExpandedAheadChangesNoPage) {
  const std::string text = R"({"a":[1,[2,[3]],{"b":{"c":4}}],"d":[[5],[]],"e":{}})";
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> steps;  // command, arguments after the id
  };
  const Case cases[] = {
      {"the depth expanded ahead", {{"expand_to_depth", R"("depth":2)"}}},
      {"a deeper one", {{"expand_to_depth", R"("depth":3)"}}},
      {"no expansion", {}},
      {"a collapse first",
       {{"set_node_expanded", R"("nodeId":0,"expanded":false)"},
        {"expand_to_depth", R"("depth":2)"}}},
      {"a node expanded first",
       {{"set_node_expanded", R"("nodeId":3,"expanded":true)"},
        {"expand_to_depth", R"("depth":2)"}}},
      {"twice", {{"expand_to_depth", R"("depth":2)"}, {"expand_to_depth", R"("depth":2)"}}},
      {"new contents",
       {{"update_text", R"("text":"[[1,[2]],[3]]")"}, {"expand_to_depth", R"("depth":2)"}}},
  };
  // Each case opens its own file both ways: the plain one and one read ahead to depth 2.
  std::vector<std::filesystem::path> plain;
  std::vector<std::filesystem::path> ahead;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = std::to_string(i) + ".json";
    plain.push_back(dir_.write("plain-" + name, text));
    ahead.push_back(dir_.write("ahead-" + name, text));
  }
  read_ahead(ahead, 2);
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::vector<std::string> pages[2];
    for (const bool early : {false, true}) {
      const std::uint32_t id = next++;
      open(early ? ahead[i] : plain[i]);
      for (const auto& [command, args] : cases[i].steps) {
        ok(command, args_of(id, args));
        pages[early].push_back(window(id));
      }
      pages[early].push_back(window(id));
      ok("close_document", args_of(id));
    }
    EXPECT_EQ(pages[1], pages[0]) << cases[i].name;
  }
}

TEST_F(OpenAheadTest, OpenReadAheadOpensOnlyAFileReadAheadAndUnchanged) {
  const auto a = dir_.write("a.json", "[1]");
  const auto b = dir_.write("b.json", "[2]");
  const auto c = dir_.write("c.json", "[3]");
  read_ahead({a, b});
  EXPECT_FALSE(open_read_ahead(state_, c.string()).has_value()) << "not read ahead";
  dir_.write("b.json", "[2,22]");
  EXPECT_FALSE(open_read_ahead(state_, b.string()).has_value()) << "changed since";
  auto opened = open_read_ahead(state_, a.string());
  ASSERT_TRUE(opened.has_value());
  ASSERT_TRUE(*opened) << opened->error();
  EXPECT_EQ((*opened)->id, 0u) << "no id drawn before";
  EXPECT_EQ(state_.path_ids.lock()->at(a), 0u);  // watched like any open
  // The changed file is read anew by its own open.
  EXPECT_NE(open(b).find("\"node_count\":3"), std::string::npos);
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
