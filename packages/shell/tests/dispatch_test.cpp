// The two command threads: the order of the long commands among themselves, the other commands
// past a long one, the commands of one document in their order whichever thread runs them, and
// where a page's end falls between the commands of two pages. Every wait
// is on a promise the test controls; nothing depends on timing.
#include "shell/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace shell {
namespace {

// Only a guard against a hang: every condition the tests wait for comes from the dispatch.
constexpr auto kHangGuard = std::chrono::seconds(60);

// A gate a command waits at until the test opens it.
class Gate {
 public:
  void open() { promise_.set_value(); }
  void wait() const { future_.wait(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> future_ = promise_.get_future().share();
};

// What the commands did, in the order they did it, and where.
class Log {
 public:
  void add(std::string step) {
    const std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
    threads_[steps_.back()] = std::this_thread::get_id();
    for (auto& [awaited, promise] : awaited_) {
      if (awaited == steps_.back()) promise.set_value();
    }
  }
  // A future that is ready once `step` is logged.
  std::shared_future<void> when(const std::string& step) {
    const std::lock_guard lock(mutex_);
    auto& promise = awaited_.emplace_back(step, std::promise<void>{}).second;
    auto future = promise.get_future().share();
    if (std::ranges::find(steps_, step) != steps_.end()) promise.set_value();
    return future;
  }
  std::vector<std::string> steps() {
    const std::lock_guard lock(mutex_);
    return steps_;
  }
  std::thread::id thread_of(const std::string& step) {
    const std::lock_guard lock(mutex_);
    return threads_.at(step);
  }
  std::ptrdiff_t position(const std::string& step) {
    const auto all = steps();
    const auto it = std::ranges::find(all, step);
    EXPECT_NE(it, all.end()) << step << " never happened";
    return it - all.begin();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> steps_;
  std::map<std::string, std::thread::id> threads_;
  std::vector<std::pair<std::string, std::promise<void>>> awaited_;
};

// A dispatch whose long commands are "open1" to "open4" and "edit", each command logging its
// start and end (holding at its gate, when it has one, in between) and answering its label: its
// name, followed by its arguments when it has any. "edit", "get" and "close" work on the
// document of their member "id", "diff" on those of "left" and "right".
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    std::vector<CommandOrder> order;
    for (const std::string name : {"open1", "open2", "open3", "open4"}) {
      order.push_back({name, true, {}});
    }
    order.push_back({"edit", true, {"id"}});
    order.push_back({"get", false, {"id"}});
    order.push_back({"close", false, {"id"}});
    order.push_back({"diff", false, {"left", "right"}});
    dispatch_ = std::make_unique<Dispatch>(
        app_, "main",
        [this](Invocation& call) {
          const std::string name = label(call.name, call.args_json);
          log_.add("start " + name);
          if (auto it = gates_.find(name); it != gates_.end()) it->second.wait();
          log_.add("end " + name);
          call.responder.resolve('"' + name + '"');
          return true;
        },
        std::move(order), [this](const AppHandle&) { log_.add("page ended"); });
  }

  static std::string label(std::string_view name, std::string_view args) {
    return args == "{}" ? std::string(name) : std::string(name) + std::string(args);
  }

  // Call before the command is posted.
  Gate& gate(const std::string& name) { return gates_[name]; }

  void post(const std::string& name, const std::string& args = "{}") {
    dispatch_->post(name, args,
                    Responder([this, name = label(name, args)](bool ok, std::string text) {
                      EXPECT_TRUE(ok) << name;
                      EXPECT_EQ(text, '"' + name + '"');
                      log_.add("answer " + name);
                    }));
  }

  // Fails instead of hanging when `step` never comes.
  void wait_for(const std::string& step) {
    ASSERT_EQ(log_.when(step).wait_for(kHangGuard), std::future_status::ready)
        << step << " never came; so far: " << ::testing::PrintToString(log_.steps());
  }

  // Opens every gate so that the dispatch can end, whatever a failed check left waiting.
  void TearDown() override {
    for (auto& [name, gate] : gates_) {
      if (!opened_.contains(name)) gate.open();
    }
    dispatch_.reset();
  }
  void open_gate(const std::string& name) {
    opened_.insert(name);
    gates_.at(name).open();
  }

  const AppHandle app_{nullptr};
  Log log_;
  std::map<std::string, Gate> gates_;
  std::set<std::string> opened_;
  std::unique_ptr<Dispatch> dispatch_;
};

TEST_F(DispatchTest, LongCommandsRunOneAtATimeInTheirOrderOfArrival) {
  gate("open1");
  const std::vector<std::string> opens = {"open1", "open2", "open3", "open4"};
  for (const auto& name : opens) post(name);
  wait_for("start open1");
  open_gate("open1");
  wait_for("answer open4");
  const auto steps = log_.steps();
  std::vector<std::string> expected;
  for (const auto& name : opens) {
    expected.insert(expected.end(), {"start " + name, "end " + name, "answer " + name});
  }
  EXPECT_EQ(steps, expected);
  for (const auto& name : opens) {
    EXPECT_EQ(log_.thread_of("start " + name), log_.thread_of("start open1")) << name;
  }
  EXPECT_NE(log_.thread_of("start open1"), std::this_thread::get_id());
}

TEST_F(DispatchTest, OtherCommandsAreAnsweredWhileALongOneRuns) {
  gate("open1");
  post("open1");
  for (const std::string name : {"get1", "get2", "get3"}) post(name);
  post("open2");
  wait_for("start open1");
  // open1 holds at its gate until the three are answered, in their order, on a thread of their
  // own; open2 waits behind open1.
  wait_for("answer get3");
  const auto before = log_.steps();
  EXPECT_EQ(std::ranges::find(before, "end open1"), before.end());
  EXPECT_EQ(std::ranges::find(before, "start open2"), before.end());
  EXPECT_LT(log_.position("answer get1"), log_.position("start get2"));
  EXPECT_LT(log_.position("answer get2"), log_.position("start get3"));
  EXPECT_NE(log_.thread_of("start get1"), log_.thread_of("start open1"));
  EXPECT_EQ(log_.thread_of("start get3"), log_.thread_of("start get1"));
  open_gate("open1");
  wait_for("answer open2");
  EXPECT_LT(log_.position("answer open1"), log_.position("start open2"));
}

TEST_F(DispatchTest, ADocumentsCommandsWaitBehindItsLongCommandAndOthersDoNot) {
  // Two edits of document 1, the first held, then its close, a command of document 2 that is
  // answered meanwhile, and a diff of both that waits with document 1.
  gate(R"(edit{"id":1,"v":1})");
  post("edit", R"({"id":1,"v":1})");
  post("edit", R"({"id":1,"v":2})");
  post("close", R"({"id":1})");
  post("get", R"({"id":2})");
  post("diff", R"({"left":2,"right":1})");
  wait_for(R"(start edit{"id":1,"v":1})");
  wait_for(R"(answer get{"id":2})");
  for (const std::string held :
       {R"(edit{"id":1,"v":2})", R"(close{"id":1})", R"(diff{"left":2,"right":1})"}) {
    EXPECT_EQ(std::ranges::count(log_.steps(), "start " + held), 0) << held;
  }
  EXPECT_NE(log_.thread_of(R"(start get{"id":2})"), log_.thread_of(R"(start edit{"id":1,"v":1})"));
  open_gate(R"(edit{"id":1,"v":1})");
  wait_for(R"(answer diff{"left":2,"right":1})");
  const std::vector<std::string> document1 = {R"(edit{"id":1,"v":1})", R"(edit{"id":1,"v":2})",
                                              R"(close{"id":1})", R"(diff{"left":2,"right":1})"};
  for (std::size_t i = 1; i < document1.size(); ++i) {
    EXPECT_LT(log_.position("end " + document1[i - 1]), log_.position("start " + document1[i]))
        << document1[i];
  }
}

TEST_F(DispatchTest, ALongCommandWaitsForTheEarlierCommandsOfItsDocument) {
  // The command of document 1 holds the commands thread; the edit of document 1 after it must
  // not start until it has answered, while the edit of document 2 before it need not wait.
  gate(R"(get{"id":1})");
  post("get", R"({"id":1})");
  post("edit", R"({"id":2})");
  post("edit", R"({"id":1})");
  wait_for(R"(answer edit{"id":2})");
  open_gate(R"(get{"id":1})");
  wait_for(R"(answer edit{"id":1})");
  // A command counts as done once it answers: its answer reaches the page's side (the log's
  // "answer") no sooner than the next command of its document may start.
  EXPECT_LT(log_.position(R"(end get{"id":1})"), log_.position(R"(start edit{"id":1})"));
  EXPECT_LT(log_.position(R"(answer edit{"id":2})"), log_.position(R"(end get{"id":1})"));
}

TEST_F(DispatchTest, ADocumentsCommandAfterItsLongCommandAnsweredIsNotHeldByOthers) {
  // Once the edit of document 1 has answered, the page's next command of it goes to the commands
  // thread, not behind the long open of another file that is still running.
  gate("open1");
  post("edit", R"({"id":1})");
  post("open1");
  wait_for(R"(answer edit{"id":1})");
  post("get", R"({"id":1})");
  post("get", R"({"id":3})");
  wait_for(R"(answer get{"id":1})");
  wait_for(R"(answer get{"id":3})");
  EXPECT_EQ(std::ranges::count(log_.steps(), "end open1"), 0);
  EXPECT_EQ(log_.thread_of(R"(start get{"id":1})"), log_.thread_of(R"(start get{"id":3})"));
}

TEST_F(DispatchTest, APagesEndFallsAfterItsCommandsAndBeforeTheNextPagesOnBothThreads) {
  // The ended page still has a long and an ordinary command running when the next page's
  // commands arrive.
  gate("open1");
  gate("get1");
  post("open1");
  post("get1");
  dispatch_->end_page();
  post("open2");
  post("get2");
  wait_for("start open1");
  wait_for("start get1");
  open_gate("get1");
  wait_for("answer get1");
  open_gate("open1");
  wait_for("answer open2");
  wait_for("answer get2");
  const auto hook = log_.position("page ended");
  for (const std::string before : {"end open1", "end get1"}) {
    EXPECT_LT(log_.position(before), hook) << before;
  }
  for (const std::string after : {"start open2", "start get2"}) {
    EXPECT_GT(log_.position(after), hook) << after;
  }
  EXPECT_EQ(log_.thread_of("page ended"), log_.thread_of("start get1"));
}

TEST_F(DispatchTest, EverythingPostedRunsBeforeTheDispatchEnds) {
  // Opens, ordinary commands and two page ends, none waited for: ending the dispatch runs them
  // all, and neither thread is left waiting for the other.
  post("open1");
  post("get1");
  dispatch_->end_page();
  post("open2");
  dispatch_->end_page();
  post("get2");
  post("get", R"({"id":5})");
  post("edit", R"({"id":5})");
  post("get", R"({"id":5,"v":2})");
  bool job_ran = false;
  dispatch_->post_job([&job_ran] { job_ran = true; });
  dispatch_.reset();
  const auto steps = log_.steps();
  for (const std::string name : {"open1", "get1", "open2", "get2", R"(get{"id":5})",
                                 R"(edit{"id":5})", R"(get{"id":5,"v":2})"}) {
    EXPECT_EQ(std::ranges::count(steps, "answer " + name), 1) << name;
  }
  EXPECT_EQ(std::ranges::count(steps, "page ended"), 2);
  EXPECT_TRUE(job_ran);
}

}  // namespace
}  // namespace shell
