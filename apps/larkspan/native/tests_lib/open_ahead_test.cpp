// The stored session's paths and the page's settings, as the start reads them to open files ahead.
#include "lib/open_ahead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "json/value.h"
#include "json/writer.h"
#include "lib/page_settings.h"

namespace larkspan::lib {
namespace {

// session_paths keeps only the string elements of a top-level "paths" array, in their order, with
// JSON escapes read back as UTF-8. A "paths" that is not an array, a root that is not an object,
// cut-off text or empty text each give an empty list.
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

// The page reads the same rules file and runs the same cases (settingRules.cases.json beside it):
// what the start expands ahead is what the page's first tree then asks for.
class SharedCasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(std::filesystem::path(LARKSPAN_SOURCE_DIR) /
                     "apps/larkspan/ui/src/state/settingRules.cases.json");
    // Reads the whole cases file into text_, which is then parsed into doc_.
    text_.assign(std::istreambuf_iterator<char>(in), {});
    auto doc = json::read(text_);
    // A missing or unparsable cases file ends SetUp with a fatal failure, so the test bodies never
    // run against an empty doc_.
    ASSERT_TRUE(doc) << doc.error();
    doc_ = std::move(doc).value();
  }
  // The result of find is dereferenced unchecked, so the cases file must hold a member with this
  // name.
  json::Value cases(std::string_view name) { return *doc_->root().find(name); }
  // A null "stored" stands for no stored settings at all; any other value is taken as the stored
  // settings' text.
  static std::optional<std::string_view> stored(json::Value c) {
    const json::Value text = *c.find("stored");
    return text.is_null() ? std::nullopt : std::optional(text.as_string());
  }

  std::string text_;
  std::optional<json::Document> doc_;
};

TEST_F(SharedCasesTest, TheDepthTheFirstTreeAsksFor) {
  const json::Value list = cases("firstTreeDepth");
  ASSERT_GT(list.size(), 0u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json::Value c = list.at(i);
    const json::Value depth = *c.find("depth");
    // A null "depth" means nothing is expanded ahead; otherwise the number's own text is parsed as
    // unsigned, so a depth of 3 is compared as 3u.
    const std::optional<std::uint32_t> expected =
        depth.is_null() ? std::nullopt
                        : std::optional(std::stoul(std::string(depth.number_text())));
    EXPECT_EQ(tree_depth_ahead(stored(c)), expected) << stored(c).value_or("(none)");
  }
}

TEST_F(SharedCasesTest, TheViewADocumentOpensIn) {
  const json::Value list = cases("firstView");
  ASSERT_GT(list.size(), 0u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json::Value c = list.at(i);
    // Each case pairs stored settings with a document's format and parse result, and gives the
    // view the page opens it in.
    const PageSettings settings(stored(c));
    EXPECT_EQ(settings.first_view(c.find("format")->as_string(), c.find("parsed")->as_bool()),
              c.find("view")->as_string())
        << json::to_compact(c);
  }
}

// Stored values that are out of range, of the wrong type or not whole come back as the values in
// the expectations below, for example fontSize 30 gives 13. Keys that are never stored come back
// the same way, and keys that are not settings give null.
TEST(PageSettingsTest, EachSettingAsThePageKeepsIt) {
  const PageSettings settings(
      R"({"theme":"light","fontSize":30,"lineHeight":2.2,"wordWrap":"yes","autoReload":true,)"
      R"("searchLimit":150.5,"queryLimitMb":2048,"extra":1})");
  const auto text = [&](std::string_view key) { return json::to_compact(settings.get(key)); };
  EXPECT_EQ(text("theme"), "\"light\"");
  EXPECT_EQ(text("fontSize"), "13");  // past the range
  EXPECT_EQ(text("lineHeight"), "2.2");
  EXPECT_EQ(text("wordWrap"), "false");  // not a flag
  EXPECT_EQ(text("autoReload"), "true");
  EXPECT_EQ(text("searchLimit"), "1000");  // not whole
  EXPECT_EQ(text("queryLimitMb"), "2048");
  EXPECT_EQ(text("recentLimit"), "30");  // not stored
  EXPECT_EQ(text("extra"), "null");      // not a setting
}

}  // namespace
}  // namespace larkspan::lib
