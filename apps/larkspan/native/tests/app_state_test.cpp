// The shared state: the path order of its maps.
#include "state/app_state.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace larkspan {
namespace {

TEST(PathLessTest, ComparesComponentwise) {
  PathLess less;
  const std::filesystem::path a = "/a//b/./c", b = "/a/b/c", c = "/a/b/d";
  EXPECT_FALSE(less(a, b));
  EXPECT_FALSE(less(b, a));
  EXPECT_TRUE(less(b, c));
  EXPECT_TRUE(less("/a/b", "/a/b/c"));
}

}  // namespace
}  // namespace larkspan
