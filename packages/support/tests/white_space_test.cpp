// Unicode White_Space: what counts as a blank name, path or text.
#include "support/white_space.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(BlankPath, UnicodeWhiteSpace) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"   ", true},
      {"\t\n\v\f\r", true},
      {"\xc2\x85\xc2\xa0\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8\xe2\x80\xa9", true},
      {"\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80", true},
      {"\xe2\x80\x8b", false},  // zero width space is not white space
      {" a ", false},
      {"a", false},
  };
  for (const auto& [path, blank] : cases) EXPECT_EQ(support::is_blank(path), blank) << path;
}

}  // namespace
