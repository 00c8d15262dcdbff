// The program's commands on the shell's command thread: a slow command keeps its place ahead of
// the fast ones sent after it, while the watcher thread reports changes of the same documents.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "documents/watching.h"
#include "lib/program_command.h"
#include "shell/command_queue.h"
#include "test_support.h"

namespace larkspan {
namespace {

class CommandThreadTest : public testing::CommandTest {
 protected:
  void SetUp() override { setup_watcher(state_, app_); }
  void TearDown() override {
    std::unique_ptr<host::Watcher> stopping = std::move(*state_.watcher.lock());
    stopping.reset();
  }

  struct Answer {
    bool ok;
    std::string text;
  };

  // Posts every call at once, without waiting for any answer, and answers them in the order
  // they were given.
  std::vector<Answer> run_all(const std::vector<std::pair<std::string, std::string>>& calls) {
    const shell::CommandHandler handler = [this](shell::Invocation& call) {
      return lib::run_program_command(state_, app_, call);
    };
    const shell::AppHandle shell_app(nullptr);
    std::mutex mutex;
    std::vector<Answer> answers;
    std::promise<void> all_done;
    {
      shell::CommandQueue queue("commands-test");
      for (const auto& [name, args] : calls) {
        auto responder = std::make_shared<shell::Responder>([&](bool ok, std::string text) {
          const std::lock_guard lock(mutex);
          answers.push_back({ok, std::move(text)});
          if (answers.size() == calls.size()) all_done.set_value();
        });
        queue.post([&, name, args, responder] {
          shell::Invocation call{name, args, shell_app, "main", *responder};
          shell::run_command(handler, call);
        });
      }
      all_done.get_future().wait();
    }
    return answers;
  }
};

TEST_F(CommandThreadTest, RepliesComeBackInTheOrderOfTheCalls) {
  // Big enough that its scan takes a while; the document ids start at 0.
  std::string big = "[";
  for (int i = 0; i < 500'000; ++i) big += "[1,2],";
  big += "0]";
  const auto file = dir_.write("watched.json", "{\"v\":1}");
  const std::string id0 = "{\"id\":0}";
  const std::string id1 = "{\"id\":1}";
  const auto answers = run_all({
      {"open_text", "{\"name\":\"big.json\",\"text\":" + testing::json_quote(big) + "}"},
      {"get_metadata", id0},
      {"get_tree_window", "{\"id\":0,\"offset\":0,\"limit\":2}"},
      {"open_document", "{\"path\":" + testing::json_quote(file.string()) + "}"},
      {"close_document", id0},
      {"get_metadata", id0},
      {"get_metadata", id1},
      {"no_such_command", "{}"},
  });
  ASSERT_EQ(answers.size(), 8u);
  EXPECT_TRUE(answers[0].ok) << answers[0].text;
  EXPECT_TRUE(answers[0].text.starts_with("{\"id\":0,")) << answers[0].text;
  EXPECT_TRUE(answers[1].ok) << "the slow open was done before its document was asked for";
  EXPECT_TRUE(answers[2].ok) << answers[2].text;
  EXPECT_TRUE(answers[3].text.starts_with("{\"id\":1,")) << answers[3].text;
  EXPECT_TRUE(answers[4].ok);
  EXPECT_EQ(answers[5].text, "unknown document id");
  EXPECT_TRUE(answers[6].ok);
  EXPECT_EQ(answers[7].text, "Command no_such_command not found");

  // The watcher thread reports a change while the command thread reloads the same document.
  { std::ofstream(file, std::ios::trunc) << "{\"v\":2}"; }
  const auto reload = run_all({{"reload_document", id1}, {"get_metadata", id1}});
  EXPECT_TRUE(reload[0].ok) << reload[0].text;
  EXPECT_TRUE(app_.wait_for_events(1, std::chrono::seconds(10)));
  EXPECT_EQ(app_.events().front(), (testing::FakeAppHandle::Event{"document-changed", "1"}));
}

}  // namespace
}  // namespace larkspan
