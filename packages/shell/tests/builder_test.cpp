// The builder's fatal misuses and the responder's single answer.
#include <gtest/gtest.h>

#include "shell/app.h"

namespace shell {
namespace {

// A plain type for handing the builder two values of one type.
struct Counter {
  int value = 0;
};

// A second value of an already-managed type ends the process with exit code 101 and a message
// containing "is already being managed".
TEST(BuilderDeathTest, SecondValueOfOneTypeIsFatal) {
  EXPECT_EXIT(
      {
        Builder b;
        b.manage(std::make_unique<Counter>());
        b.manage(std::make_unique<Counter>());
      },
      ::testing::ExitedWithCode(101), "is already being managed");
}

// Only the first answer reaches the callback: the later reject is dropped, and answered() turns
// true at resolve.
TEST(Responder, AnswersOnce) {
  std::vector<std::pair<bool, std::string>> seen;
  Responder r([&](bool ok, std::string text) { seen.emplace_back(ok, std::move(text)); });
  EXPECT_FALSE(r.answered());
  r.resolve("1");
  r.reject("late");
  EXPECT_TRUE(r.answered());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(true, std::string("1")));
}

}  // namespace
}  // namespace shell
