// Edits and reloads parse without the store's lock and put their contents in afterwards: other
// documents are served meanwhile, a failed parse or a close leaves the store as it is, and of
// two edits of one document the one begun later stays.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "documents/opening.h"
#include "test_support.h"

namespace larkspan {
namespace {

using testing::json_quote;

// A one-way signal between test threads. Waiting has a deadline, so that a lock held where it
// must not be fails the test instead of hanging it.
class Signal {
 public:
  void raise() {
    {
      const std::lock_guard lock(mutex_);
      raised_ = true;
    }
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

enum class Kind { update, reload };

const char* kind_name(Kind kind) {
  return kind == Kind::update ? "update_text" : "reload_document";
}

class EditTest : public testing::CommandTest {
 protected:
  // A document of the file e.json holding `text`.
  std::uint32_t open_edited(std::string_view text) { return open_file("e.json", text); }

  // Gives document `id` (of e.json) the text `text`: as an edit, or written to the file and
  // reloaded.
  support::Result<DocumentInfo> edit(Kind kind, std::uint32_t id, std::string_view text,
                                     const ParseStep& parse) {
    if (kind == Kind::update) {
      return replace_text(state_, id, DocumentText::owned(std::string(text)), parse);
    }
    dir_.write("e.json", text);
    return reload_file(state_, id, parse);
  }

  std::string metadata(std::uint32_t id) { return ok("get_metadata", id_args(id)); }
  std::string text_of(std::uint32_t id) {
    auto held = state_.documents.lock();
    return std::string(held->at(id).text.bytes());
  }
  static std::string id_args(std::uint32_t id) { return "{\"id\":" + std::to_string(id) + "}"; }
  static bool has(const std::string& reply, std::string_view part) {
    return reply.find(part) != std::string::npos;
  }
};

constexpr Kind kKinds[] = {Kind::update, Kind::reload};

TEST_F(EditTest, OtherDocumentsAreAnsweredWhileAnEditParses) {
  for (const Kind kind : kKinds) {
    SCOPED_TRACE(kind_name(kind));
    const std::uint32_t edited = open_edited("[1]");
    const std::uint32_t other = open_text(R"({"a":1})", "other.json");
    Signal parsing;
    Signal release;
    const ParseStep blocking = [&](std::string_view text, dravik::DocumentFormat format) {
      parsing.raise();
      release.wait();
      return parse_text(text, format);
    };
    auto edit_done =
        std::async(std::launch::async, [&] { return edit(kind, edited, "[1,2,3]", blocking); });
    ASSERT_TRUE(parsing.wait());
    // From a third thread: a lock held across the parse shows as a call that does not return.
    auto answers = std::async(std::launch::async, [&] {
      return std::pair(
          ok("get_tree_window", "{\"id\":" + std::to_string(other) + ",\"offset\":0,\"limit\":10}"),
          metadata(edited));
    });
    const bool answered = answers.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release.raise();
    EXPECT_TRUE(answered) << "a command of another document waited for the parse";
    const auto [rows, during] = answers.get();
    EXPECT_TRUE(has(rows, R"("key":"a")")) << rows;
    // The edited document shows its old contents until the new ones are in.
    EXPECT_TRUE(has(during, R"("node_count":2)")) << during;
    const auto info = edit_done.get();
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->metadata.node_count, 4u);
    EXPECT_TRUE(has(metadata(edited), R"("node_count":4)"));
  }
}

TEST_F(EditTest, AParseThatFailsLeavesTheOldContentsAndTheLockFree) {
  for (const Kind kind : kKinds) {
    SCOPED_TRACE(kind_name(kind));
    const std::uint32_t id = open_edited("[1,[2]]");
    ok("set_node_expanded", "{\"id\":" + std::to_string(id) + ",\"nodeId\":2,\"expanded\":true}");
    const ParseStep failing = [](std::string_view, dravik::DocumentFormat) -> ParsedText {
      throw std::bad_alloc();
    };
    EXPECT_THROW((void)edit(kind, id, "[3]", failing), std::bad_alloc);
    EXPECT_FALSE(state_.documents.poisoned());
    EXPECT_EQ(text_of(id), "[1,[2]]");
    EXPECT_TRUE(has(metadata(id), R"("size_bytes":7)"));
    EXPECT_TRUE(has(metadata(id), R"("node_count":4)"));
    EXPECT_EQ(ok("get_node_value", "{\"id\":" + std::to_string(id) + ",\"nodeId\":3}"), "\"2\"");
    EXPECT_TRUE(
        has(ok("get_tree_window", "{\"id\":" + std::to_string(id) + ",\"offset\":0,\"limit\":10}"),
            R"("total":4)"));
  }
}

TEST_F(EditTest, ADocumentClosedDuringTheParseStaysClosed) {
  for (const Kind kind : kKinds) {
    SCOPED_TRACE(kind_name(kind));
    const std::uint32_t id = open_edited("[1]");
    const std::uint32_t other = open_text("[2]", "other.json");
    const ParseStep closing = [&](std::string_view text, dravik::DocumentFormat format) {
      ok("close_document", id_args(id));
      return parse_text(text, format);
    };
    const std::size_t open = state_.documents.lock()->size();
    const auto info = edit(kind, id, "[1,2]", closing);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), "unknown document id");
    EXPECT_EQ(err("get_metadata", id_args(id)), "unknown document id");
    EXPECT_EQ(state_.documents.lock()->size(), open - 1);
    EXPECT_EQ(text_of(other), "[2]");
  }
}

// Edits and reloads of one document, either kind after either kind.
struct EditPair {
  Kind first;
  Kind second;
};
constexpr EditPair kPairs[] = {{Kind::update, Kind::update},
                               {Kind::update, Kind::reload},
                               {Kind::reload, Kind::update},
                               {Kind::reload, Kind::reload}};

TEST_F(EditTest, AnEditOvertakenByALaterOneLeavesTheLaterContents) {
  for (const auto& [first, second] : kPairs) {
    SCOPED_TRACE(std::string(kind_name(first)) + " overtaken by " + kind_name(second));
    const std::uint32_t id = open_edited("[0]");
    // The later edit begins and ends while the first one parses.
    const ParseStep overtaken = [&](std::string_view text, dravik::DocumentFormat format) {
      const auto later = edit(second, id, "[2,2]", {});
      EXPECT_TRUE(later && later->metadata.node_count == 3u);
      return parse_text(text, format);
    };
    const auto info = edit(first, id, "[1]", overtaken);
    ASSERT_TRUE(info) << info.error();
    // The first one answers what the document holds: the later contents.
    EXPECT_EQ(info->metadata.node_count, 3u);
    EXPECT_EQ(text_of(id), "[2,2]");
    EXPECT_TRUE(has(metadata(id), R"("size_bytes":5)"));
  }
}

TEST_F(EditTest, EditsThatEndInTheOrderTheyBeganEachPutTheirContentsIn) {
  for (const auto& [first, second] : kPairs) {
    SCOPED_TRACE(std::string(kind_name(first)) + " then " + kind_name(second));
    const std::uint32_t id = open_edited("[0]");
    Signal first_parsing, first_release, second_parsing, second_release;
    auto held = [](Signal& parsing, Signal& release) -> ParseStep {
      return [&parsing, &release](std::string_view text, dravik::DocumentFormat format) {
        parsing.raise();
        release.wait();
        return parse_text(text, format);
      };
    };
    const ParseStep first_step = held(first_parsing, first_release);
    const ParseStep second_step = held(second_parsing, second_release);
    auto first_done =
        std::async(std::launch::async, [&] { return edit(first, id, "[1]", first_step); });
    ASSERT_TRUE(first_parsing.wait());
    // The second edit reads its file before it parses: the first one has read its own already.
    auto second_done =
        std::async(std::launch::async, [&] { return edit(second, id, "[2,2]", second_step); });
    const bool both_parsing = second_parsing.wait();
    first_release.raise();
    const auto first_info = first_done.get();
    second_release.raise();
    ASSERT_TRUE(both_parsing);
    ASSERT_TRUE(first_info) << first_info.error();
    EXPECT_EQ(first_info->metadata.node_count, 2u);
    const auto second_info = second_done.get();
    ASSERT_TRUE(second_info) << second_info.error();
    EXPECT_EQ(second_info->metadata.node_count, 3u);
    EXPECT_EQ(text_of(id), "[2,2]");
  }
}

}  // namespace
}  // namespace larkspan
