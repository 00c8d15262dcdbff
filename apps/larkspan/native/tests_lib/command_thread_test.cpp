// The program's commands on the shell's two command threads, as the window runs them: opens keep
// their order among themselves, the commands a page sends once its opens have answered see their
// documents, and the watcher thread reports changes of the same documents meanwhile.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "documents/watching.h"
#include "lib/program_command.h"
#include "shell/dispatch.h"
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

  // Posts every call at once, without waiting for any answer, and gives each call's answer at
  // the call's position.
  std::vector<Answer> run_all(const std::vector<std::pair<std::string, std::string>>& calls) {
    const shell::AppHandle shell_app(nullptr);
    std::mutex mutex;
    std::vector<Answer> answers(calls.size());
    std::size_t answered = 0;
    std::promise<void> all_done;
    {
      shell::Dispatch dispatch(
          shell_app, "main",
          [this](shell::Invocation& call) { return lib::run_program_command(state_, app_, call); },
          lib::long_commands(), {});
      for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& [name, args] = calls[i];
        dispatch.post(name, args, shell::Responder([&, i](bool ok, std::string text) {
                        const std::lock_guard lock(mutex);
                        answers[i] = {ok, std::move(text)};
                        if (++answered == calls.size()) all_done.set_value();
                      }));
      }
      all_done.get_future().wait();
    }
    return answers;
  }
};

TEST_F(CommandThreadTest, OpensKeepTheirOrderAndLaterCommandsSeeTheirDocuments) {
  // Big enough that its scan takes a while; the document ids start at 0.
  std::string big = "[";
  for (int i = 0; i < 500'000; ++i) big += "[1,2],";
  big += "0]";
  const auto file = dir_.write("watched.json", "{\"v\":1}");
  const std::string id0 = "{\"id\":0}";
  const std::string id1 = "{\"id\":1}";
  // A page's opens, all at once: the first (slow) open gets the first id.
  const auto opened = run_all({
      {"open_text", "{\"name\":\"big.json\",\"text\":" + testing::json_quote(big) + "}"},
      {"open_document", "{\"path\":" + testing::json_quote(file.string()) + "}"},
      {"no_such_command", "{}"},
  });
  EXPECT_TRUE(opened[0].text.starts_with("{\"id\":0,")) << opened[0].text;
  EXPECT_TRUE(opened[1].text.starts_with("{\"id\":1,")) << opened[1].text;
  EXPECT_EQ(opened[2].text, "Command no_such_command not found");

  // Then what it sends about them, answered in order on the commands thread.
  const auto answers = run_all({
      {"get_metadata", id0},
      {"get_tree_window", "{\"id\":0,\"offset\":0,\"limit\":2}"},
      {"close_document", id0},
      {"get_metadata", id0},
      {"get_metadata", id1},
  });
  EXPECT_TRUE(answers[0].ok) << answers[0].text;
  EXPECT_TRUE(answers[1].ok) << answers[1].text;
  EXPECT_TRUE(answers[2].ok) << answers[2].text;
  EXPECT_EQ(answers[3].text, "unknown document id");
  EXPECT_TRUE(answers[4].ok) << answers[4].text;

  // The watcher thread reports a change while the command thread reloads the same document.
  { std::ofstream(file, std::ios::trunc) << "{\"v\":2}"; }
  const auto reload = run_all({{"reload_document", id1}, {"get_metadata", id1}});
  EXPECT_TRUE(reload[0].ok) << reload[0].text;
  EXPECT_TRUE(app_.wait_for_events(1, std::chrono::seconds(10)));
  EXPECT_EQ(app_.events().front(), (testing::FakeAppHandle::Event{"document-changed", "1"}));
}

}  // namespace
}  // namespace larkspan
