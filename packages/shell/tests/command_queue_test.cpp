// The command thread: order of answers, the thread they run on, and the answer rules.
#include "shell/command_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace shell {
namespace {

// Wraps the text in double quotes without escaping anything; the test names need none.
std::string json_text(std::string_view text) {
  std::string out(1, '"');
  out.append(text).push_back('"');
  return out;
}

// Records the thread that gave each answer, so tests can check where commands ran.
struct Answer {
  std::string name;
  bool ok = false;
  std::string text;
  std::thread::id thread;
};

// Collects answers from whatever thread gives them.
class Answers {
 public:
  // All responders share one list under the mutex, because answers arrive on the queue's thread.
  // When the count reaches expected_, the promise is fulfilled exactly once.
  Responder responder_for(std::string name) {
    return Responder([this, name](bool ok, std::string text) {
      const std::lock_guard lock(mutex_);
      answers_.push_back({name, ok, std::move(text), std::this_thread::get_id()});
      if (answers_.size() == expected_) done_.set_value();
    });
  }
  // Must be set before any answer lands: while expected_ is still 0, the count never equals it,
  // and wait would never return.
  void expect(std::size_t count) { expected_ = count; }
  // The promise's future can be taken only once, so wait is called once per Answers.
  std::vector<Answer> wait() {
    done_.get_future().wait();
    const std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::vector<Answer> answers_;
  std::size_t expected_ = 0;
  std::promise<void> done_;
};

// The slow command holds the queue's worker until released. The four fast ones, posted after it,
// must still answer after it and in posting order.
TEST(CommandQueue, ASlowCommandKeepsItsPlaceAheadOfFastOnes) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> slow_started;
  const CommandHandler handler = [&](Invocation& call) {
    if (call.name == "slow") {
      slow_started.set_value();
      released.wait();
    }
    call.responder.resolve(json_text(call.name));
    return true;
  };
  const AppHandle app(nullptr);
  Answers answers;
  const std::vector<std::string> names = {"slow", "fast1", "fast2", "fast3", "fast4"};
  answers.expect(names.size());
  {
    CommandQueue queue("commands-test");
    for (const auto& name : names) {
      // Each job owns its name and responder, as the shell's do.
      auto responder = std::make_shared<Responder>(answers.responder_for(name));
      queue.post([&handler, &app, name, responder] {
        Invocation call{name, "{}", app, "main", *responder};
        run_command(handler, call);
      });
    }
    // Every post returned while the slow command still runs: posting never waits for it.
    slow_started.get_future().wait();
    release.set_value();
    const auto got = answers.wait();
    ASSERT_EQ(got.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(got[i].name, names[i]) << "answer " << i;
      EXPECT_EQ(got[i].text, json_text(names[i]));
      // One worker thread, never the caller's.
      EXPECT_EQ(got[i].thread, got[0].thread);
    }
    EXPECT_NE(got[0].thread, std::this_thread::get_id());
  }
}

// run_command turns every outcome into exactly one answer. A handler returning false gives "not
// found", returning true without answering gives "produced no reply", and a throw gives "failed",
// with what() appended only for a std::exception.
TEST(CommandQueue, EveryCommandIsAnswered) {
  struct Case {
    std::string name;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"answers", true, "null"},
      {"declined", false, "Command declined not found"},
      {"silent", false, "command silent produced no reply"},
      {"throws", false, "command throws failed: broken"},
      {"throws_other", false, "command throws_other failed"},
  };
  const CommandHandler handler = [](Invocation& call) {
    if (call.name == "declined") return false;
    if (call.name == "throws") throw std::runtime_error("broken");
    if (call.name == "throws_other") throw 7;
    if (call.name == "answers") call.responder.resolve("null");
    return true;
  };
  const AppHandle app(nullptr);
  for (const Case& c : cases) {
    // Starts at the opposite of the expected value, so a callback that never runs shows up as a
    // mismatch.
    bool ok = !c.ok;
    std::string text;
    Responder responder([&](bool answer_ok, std::string answer) {
      ok = answer_ok;
      text = std::move(answer);
    });
    Invocation call{c.name, "{}", app, "main", responder};
    run_command(handler, call);
    EXPECT_TRUE(responder.answered()) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

// The queue's destruction at the end of the block runs all 1000 jobs before ran is read.
TEST(CommandQueue, EveryJobPostedRunsBeforeTheQueueEnds) {
  int ran = 0;  // touched only by the queue's thread until it has been joined
  {
    CommandQueue queue("commands-test");
    for (int i = 0; i < 1000; ++i) queue.post([&ran] { ++ran; });
  }
  EXPECT_EQ(ran, 1000);
}

}  // namespace
}  // namespace shell
