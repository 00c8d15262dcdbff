// The stored session's paths, as the start reads them to open them ahead.
#include "lib/open_ahead.h"

#include <gtest/gtest.h>

namespace larkspan::lib {
namespace {

TEST(SessionPathsTest, OnlyTheStringsOfPaths) {
  struct Case {
    const char* text;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {R"({"paths":["/a.json","/b c.jsonl"],"active":"/a.json"})", {"/a.json", "/b c.jsonl"}},
      {R"({"paths":["/a.json",3,null,"/\u00e9.json"]})", {"/a.json", "/\xC3\xA9.json"}},
      {R"({"paths":"/a.json"})", {}},
      {R"(["/a.json"])", {}},
      {"null", {}},
      {"{\"paths\":[", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(session_paths(c.text), c.paths) << c.text;
}

}  // namespace
}  // namespace larkspan::lib
