// The program's commands on the shell's two command threads, as the window runs them: opens keep
// their order among themselves, the commands a page sends once its opens have answered see their
// documents, the commands of one document keep their order whichever thread runs them, and the
// watcher thread reports changes of the same documents meanwhile.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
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

  using Calls = std::vector<std::pair<std::string, std::string>>;

  // Posts every call at once, without waiting for any answer, and gives each call's answer at
  // the call's position.
  std::vector<Answer> run_all(const Calls& calls) { return run_holding(calls, {}).answers; }

  struct Held {
    std::size_t call;   // held at a gate before it runs
    std::size_t until;  // a later call; once it has answered, the held one goes on
  };
  struct Run {
    std::vector<Answer> answers;
    std::vector<std::size_t> answered_while_held;  // the calls that had answered by then
  };

  // run_all, holding one call (told by its name and arguments, which must be the only such call)
  // until another has answered.
  Run run_holding(const Calls& calls, std::optional<Held> held) {
    const shell::AppHandle shell_app(nullptr);
    std::mutex mutex;
    Run run{std::vector<Answer>(calls.size()), {}};
    std::vector<bool> done(calls.size());
    std::size_t answered = 0;
    std::promise<void> all_done;
    std::promise<void> release;
    const auto released = release.get_future().share();
    {
      shell::Dispatch dispatch(
          shell_app, "main",
          [&](shell::Invocation& call) {
            if (held && calls[held->call] ==
                            std::pair<std::string, std::string>(call.name, call.args_json)) {
              // Only a guard against a hang: the release comes from the answer awaited.
              released.wait_for(std::chrono::seconds(60));
            }
            return lib::run_program_command(state_, app_, call);
          },
          lib::command_order(), {});
      for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& [name, args] = calls[i];
        dispatch.post(name, args, shell::Responder([&, i](bool ok, std::string text) {
                        const std::lock_guard lock(mutex);
                        run.answers[i] = {ok, std::move(text)};
                        done[i] = true;
                        if (held && i == held->until) {
                          for (std::size_t j = 0; j < calls.size(); ++j) {
                            if (done[j]) run.answered_while_held.push_back(j);
                          }
                          release.set_value();
                        }
                        if (++answered == calls.size()) all_done.set_value();
                      }));
      }
      all_done.get_future().wait();
    }
    return run;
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

TEST_F(CommandThreadTest, ADocumentsCommandsTakeEffectInTheOrderSent) {
  const auto file = dir_.write("edited.json", "{\"v\":1}");
  const auto opened = run_all({
      {"open_document", "{\"path\":" + testing::json_quote(file.string()) + "}"},
      {"open_text", R"({"name":"other.json","text":"[0]"})"},
  });
  ASSERT_TRUE(opened[0].text.starts_with("{\"id\":0,")) << opened[0].text;
  ASSERT_TRUE(opened[1].text.starts_with("{\"id\":1,")) << opened[1].text;

  // A burst as the page sends it while the user types and then closes the tab: the first edit
  // is held until the other document's command, sent among them, has answered.
  const Calls calls = {
      {"update_text", R"({"id":0,"text":"[1]"})"},
      {"update_text", R"({"id":0,"text":"[1,2]"})"},
      {"reload_document", R"({"id":0})"},
      {"format_document", R"({"id":0,"pretty":false})"},
      {"update_text", R"({"id":0,"text":"[1,2,3]"})"},
      {"get_metadata", R"({"id":1})"},
      {"format_document", R"({"id":0,"pretty":false,"n":2})"},
      {"run_diff", R"({"leftId":1,"rightId":0,"mode":{"mode":"by_index"}})"},
      {"close_document", R"({"id":0})"},
      {"get_metadata", R"({"id":0})"},
  };
  const auto run = run_holding(calls, Held{0, 5});
  // Nothing of document 0 but the held edit ran first, and the other document was not held.
  EXPECT_EQ(run.answered_while_held, std::vector<std::size_t>{5});
  const auto& answers = run.answers;
  for (const std::size_t i : {0, 1, 2, 4, 5, 7, 8}) {
    EXPECT_TRUE(answers[i].ok) << calls[i].first << ": " << answers[i].text;
  }
  EXPECT_EQ(answers[3].text, "\"{\\\"v\\\":1}\"");
  EXPECT_EQ(answers[6].text, "\"[1,2,3]\"");
  EXPECT_TRUE(answers[7].text.find("\"summary\":{\"added\":2,\"removed\":0,\"changed\":1}") !=
              std::string::npos)
      << answers[7].text;
  EXPECT_EQ(answers[9].text, "unknown document id");
}

TEST_F(CommandThreadTest, EveryLongCommandLeavesTheOtherDocumentsAnswered) {
  // Each long command of the table, held at its gate, while the commands thread answers the
  // other document; its own document's command waits behind it. A long command marked ordinary
  // would hold both.
  const auto file = dir_.write("held.json", "[0]");
  ASSERT_TRUE(run_all({{"open_document", "{\"path\":" + testing::json_quote(file.string()) + "}"},
                       {"open_text", R"({"name":"other.json","text":"[0]"})"}})[1]
                  .ok);
  const std::pair<std::string, std::string> long_calls[] = {
      {"open_document", "{\"path\":" + testing::json_quote(file.string()) + "}"},
      {"open_text", R"({"name":"new.json","text":"[1]"})"},
      {"update_text", R"({"id":0,"text":"[1]"})"},
      {"reload_document", R"({"id":0})"},
  };
  for (const auto& held : long_calls) {
    const bool names_document_0 = held.second.starts_with(R"({"id":0)");
    const auto run = run_holding(
        {held, {"get_metadata", R"({"id":0})"}, {"get_metadata", R"({"id":1})"}}, Held{0, 2});
    const std::vector<std::size_t> meanwhile =
        names_document_0 ? std::vector<std::size_t>{2} : std::vector<std::size_t>{1, 2};
    EXPECT_EQ(run.answered_while_held, meanwhile) << held.first;
    for (const auto& answer : run.answers) EXPECT_TRUE(answer.ok) << held.first << answer.text;
  }
}

}  // namespace
}  // namespace larkspan
