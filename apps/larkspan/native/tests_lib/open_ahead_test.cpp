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

TEST(TreeDepthAheadTest, TheDepthTheTreeViewWillAskFor) {
  struct Case {
    std::optional<std::string_view> settings;
    std::optional<std::uint32_t> depth;
  };
  const Case cases[] = {
      {std::nullopt, 2},  // no stored settings: the defaults
      {R"({"theme":"light"})", 2},
      {R"({"collapseDepth":5,"defaultView":"tree"})", 5},
      {R"({"collapseDepth":12})", 12},
      {R"({"collapseDepth":1})", std::nullopt},  // the view sends nothing
      {R"({"collapseDepth":0})", std::nullopt},
      {R"({"collapseDepth":-3})", std::nullopt},
      {R"({"collapseDepth":2.5})", std::nullopt},
      {R"({"collapseDepth":"3"})", std::nullopt},
      {R"({"collapseDepth":99999999999})", std::nullopt},
      {R"({"defaultView":"raw"})", std::nullopt},  // files open in the raw view
      {R"({"defaultView":null,"collapseDepth":3})", std::nullopt},
      {"[1]", 2},  // not an object: the page keeps its defaults
      {"{\"collapseDepth\":", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tree_depth_ahead(c.settings), c.depth) << c.settings.value_or("(none)");
  }
}

}  // namespace
}  // namespace larkspan::lib
