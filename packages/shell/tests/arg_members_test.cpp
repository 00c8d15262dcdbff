// Picking the members that name documents out of a command's arguments.
#include "shell/arg_members.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace shell {
namespace {

using Found = std::vector<std::optional<std::string>>;

TEST(ArgMembersTest, FindsTopLevelMembersPastOtherValues) {
  const std::vector<std::string> id = {"id"};
  const std::vector<std::string> both = {"leftId", "rightId"};
  struct Case {
    std::string args;
    const std::vector<std::string>& keys;
    Found want;
  };
  const Case cases[] = {
      {R"({"id":3,"text":"x"})", id, {"3"}},
      {" {\n\t\"id\" : 12 ,\"x\":1}", id, {"12"}},
      {R"({"id":-0})", id, {"0"}},  // the number as the reader gives it
      {R"({"text":"a\"id\":1\\","id":4})", id, {"4"}},
      {R"({"options":{"id":5,"in":["id",{"id":6}]},"n":null,"id":7})", id, {"7"}},
      {R"({"\u0069d":8})", id, {"8"}},
      {R"({"id":"9"})", id, {R"("9")"}},
      {R"({"id":1,"id":2})", id, {"1"}},
      {R"({"rightId":2,"mode":{"by":"key"},"leftId":1})", both, {"1", "2"}},
      {R"({"leftId":1})", both, {"1", std::nullopt}},
      {R"({"ids":1,"i":2})", id, {std::nullopt}},
      {"{}", id, {std::nullopt}},
      {"[1]", id, {std::nullopt}},
      {"", id, {std::nullopt}},
      {R"({"text":"unended)", id, {std::nullopt}},
      {R"({"text":[1,{"id":2})", id, {std::nullopt}},
      {R"({"id")", id, {std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(arg_members(c.args, c.keys), c.want) << c.args;
}

TEST(ArgMembersTest, StopsReadingOnceEveryKeyIsFound) {
  // What follows the last wanted member is never looked at, however malformed or long.
  std::string args = R"({"id":1,"text":")";
  args.append(1 << 20, 'x');
  EXPECT_EQ(arg_members(args, std::vector<std::string>{"id"}), Found{"1"});
  EXPECT_EQ(arg_members(R"({"id":1,)", std::vector<std::string>{"id"}), Found{"1"});
}

}  // namespace
}  // namespace shell
