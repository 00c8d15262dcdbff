// The recent-files list: its forms and its commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/recent.h"
#include "host/stores.h"
#include "test_support.h"

namespace larkspan {
namespace {

namespace fs = std::filesystem;
using host::RecentEntry;
using testing::CommandTest;
using testing::json_quote;

std::vector<RecentEntry> parsed(const std::string& text) {
  auto entries = host::parse_recent(text);
  if (!entries) {
    ADD_FAILURE() << "not a recent list: " << text;
    return {};
  }
  return *entries;
}

std::vector<RecentEntry> unpinned_series(std::uint64_t first, std::uint64_t count) {
  std::vector<RecentEntry> entries;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string path = "/f" + std::to_string(first + i);
    entries.push_back({path, path.substr(1), false, first + i});
  }
  return entries;
}

class RecentTest : public CommandTest {
 protected:
  fs::path file() const { return dir_.path() / "config" / "recent.json"; }
  void store(const std::string& text) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
  }
  void store(const std::vector<RecentEntry>& entries) const {
    store(host::render_recent_file(entries));
  }
  std::string stored() const { return host::read_whole_file(file()).value_or(""); }
  std::vector<RecentEntry> call_list(std::string_view name, std::string_view path) {
    return parsed(ok(name, "{\"path\":" + json_quote(path) + "}"));
  }
};

TEST(RecentForm, FileAndReplyForms) {
  const std::vector<RecentEntry> entries = {{"/a/b.json", "b.json", true, 12},
                                            {"c\"d", "c\"d", false, 0}};
  EXPECT_EQ(host::render_recent_file(entries),
            "[\n"
            "  {\n"
            "    \"path\": \"/a/b.json\",\n"
            "    \"name\": \"b.json\",\n"
            "    \"pinned\": true,\n"
            "    \"opened_at\": 12\n"
            "  },\n"
            "  {\n"
            "    \"path\": \"c\\\"d\",\n"
            "    \"name\": \"c\\\"d\",\n"
            "    \"pinned\": false,\n"
            "    \"opened_at\": 0\n"
            "  }\n"
            "]");
  EXPECT_EQ(host::render_recent_reply(entries),
            R"([{"path":"/a/b.json","name":"b.json","pinned":true,"opened_at":12},)"
            R"({"path":"c\"d","name":"c\"d","pinned":false,"opened_at":0}])");
  EXPECT_EQ(host::render_recent_file({}), "[]");
  EXPECT_EQ(host::render_recent_reply({}), "[]");
}

TEST(RecentForm, NameIsTheTextAfterTheLastSeparator) {
  const std::pair<std::string, std::string> cases[] = {
      {"/data/a.json", "a.json"}, {"C:\\docs\\b.json", "b.json"}, {"a/b\\c.json", "c.json"},
      {"/data/dir/", ""},         {"plain.json", "plain.json"},   {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(host::recent_name_of(path), name) << path;
}

TEST(RecentForm, ReadingIsTolerantOfShapeButStrictAboutMembers) {
  const std::pair<std::string, bool> cases[] = {
      {"[]", true},
      {R"([{"path":"/p","name":"p","pinned":false,"opened_at":3}])", true},
      {R"([{"opened_at":3,"pinned":true,"name":"p","path":"/p"}])", true},
      {R"([{"path":"/p","name":"p","pinned":false,"opened_at":3,"size":9}])", true},
      {R"([["/p","p",false,3]])", true},
      {R"([{"path":"/p","name":"p","pinned":false,"opened_at":18446744073709551615}])", true},
      {R"(  [ ]  )", true},
      {R"({"path":"/p","name":"p","pinned":false,"opened_at":3})", false},
      {R"([{"path":"/p","name":"p","opened_at":3}])", false},
      {R"([{"path":"/p","path":"/q","name":"p","pinned":false,"opened_at":3}])", false},
      {R"([{"path":"/p","name":"p","pinned":"no","opened_at":3}])", false},
      {R"([{"path":"/p","name":null,"pinned":false,"opened_at":3}])", false},
      {R"([{"path":"/p","name":"p","pinned":false,"opened_at":-1}])", false},
      {R"([{"path":"/p","name":"p","pinned":false,"opened_at":1.5}])", false},
      {R"([{"path":"/p","name":"p","pinned":false,"opened_at":1e3}])", false},
      {R"([{"path":"/p","name":"p","pinned":false,"opened_at":18446744073709551616}])", false},
      {R"([["/p","p",false]])", false},
      {R"([["/p","p",false,3,4]])", false},
      {R"([1])", false},
      {R"([] [])", false},
      {"\xef\xbb\xbf[]", false},
      {"", false},
  };
  for (const auto& [text, readable] : cases) {
    EXPECT_EQ(host::parse_recent(text).has_value(), readable) << text;
  }
  const auto extra = host::parse_recent(R"([{"size":1,"path":"/p","pinned":true,"name":"n",)"
                                        R"("opened_at":7}])");
  ASSERT_TRUE(extra.has_value());
  EXPECT_EQ(*extra, (std::vector<RecentEntry>{{"/p", "n", true, 7}}));
}

TEST(RecentForm, NormalFormKeepsPinnedAndThirtyNewestUnpinned) {
  std::vector<RecentEntry> entries = unpinned_series(1, 31);
  for (int i = 0; i < 35; ++i) entries.push_back({"/pin" + std::to_string(i), "", true, 0});
  entries.push_back({"/tie-a", "", false, 100});
  entries.push_back({"/tie-b", "", false, 100});
  const auto normal = host::normalize_recent(entries);
  ASSERT_EQ(normal.size(), 35u + 30u);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(normal[i].path, "/pin" + std::to_string(i));
  EXPECT_EQ(normal[35].path, "/tie-a");  // equal times keep their order
  EXPECT_EQ(normal[36].path, "/tie-b");
  EXPECT_EQ(normal[37].path, "/f31");
  EXPECT_EQ(normal.back().path, "/f4");  // the three oldest unpinned are dropped
}

TEST_F(RecentTest, AddToAnEmptyStore) {
  const std::uint64_t before = host::now_millis();
  const auto list = call_list("recent_add", "/data/a.json");
  const std::uint64_t after = host::now_millis();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, "/data/a.json");
  EXPECT_EQ(list[0].name, "a.json");
  EXPECT_FALSE(list[0].pinned);
  EXPECT_GE(list[0].opened_at, before);
  EXPECT_LE(list[0].opened_at, after);
  EXPECT_EQ(stored(), host::render_recent_file(list));
  EXPECT_EQ(ok("recent_list", "{}"), host::render_recent_reply(list));
}

TEST_F(RecentTest, AddOfAListedPathRenewsItOnly) {
  store({{"/other", "other", true, 50}, {"/x", "custom", true, 5}, {"/x", "second", false, 1}});
  const auto list = call_list("recent_add", "/x");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].path, "/x");
  EXPECT_EQ(list[0].name, "custom");  // not recomputed
  EXPECT_TRUE(list[0].pinned);
  EXPECT_GT(list[0].opened_at, 50u);
  EXPECT_EQ(list[1].path, "/other");
  EXPECT_EQ(list[2], (RecentEntry{"/x", "second", false, 1}));  // a later duplicate is left
}

TEST_F(RecentTest, AddTrimsToThirtyUnpinned) {
  std::vector<RecentEntry> entries = unpinned_series(1, 30);
  entries.push_back({"/pinned", "pinned", true, 0});
  store(entries);
  const auto list = call_list("recent_add", "/new");
  ASSERT_EQ(list.size(), 31u);
  EXPECT_EQ(list[0].path, "/pinned");
  EXPECT_EQ(list[1].path, "/new");
  EXPECT_EQ(list.back().path, "/f2");  // /f1 had the smallest opened_at
  EXPECT_EQ(parsed(stored()), list);
}

TEST_F(RecentTest, RemoveDropsEveryCopyWithoutReordering) {
  std::vector<RecentEntry> entries = unpinned_series(1, 40);
  std::reverse(entries.begin(), entries.begin() + 20);
  entries.insert(entries.begin() + 3, {"/gone", "gone", true, 9});
  entries.push_back({"/gone", "gone", false, 1});
  store(entries);
  const auto list = call_list("recent_remove", "/gone");
  std::erase_if(entries, [](const RecentEntry& e) { return e.path == "/gone"; });
  EXPECT_EQ(list, entries);
  EXPECT_EQ(parsed(stored()), entries);
  EXPECT_EQ(call_list("recent_remove", "/f1").size(), 39u);
}

TEST_F(RecentTest, TogglePinFlipsAndNormalizes) {
  store({{"/a", "a", false, 1}, {"/b", "b", false, 2}});
  auto list = call_list("recent_toggle_pin", "/a");
  EXPECT_EQ(list, (std::vector<RecentEntry>{{"/a", "a", true, 1}, {"/b", "b", false, 2}}));
  list = call_list("recent_toggle_pin", "/a");
  EXPECT_EQ(list, (std::vector<RecentEntry>{{"/b", "b", false, 2}, {"/a", "a", false, 1}}));
}

TEST_F(RecentTest, ToggleOfAnUnlistedPathStillRewritesInNormalForm) {
  std::vector<RecentEntry> entries = unpinned_series(1, 33);
  store(entries);
  const auto list = call_list("recent_toggle_pin", "/none");
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list.front().path, "/f33");
  EXPECT_EQ(parsed(stored()), list);
}

TEST_F(RecentTest, ListAnswersTheFileAsItStands) {
  std::vector<RecentEntry> entries = unpinned_series(1, 40);
  entries.push_back({"/p", "p", true, 0});
  store(entries);
  EXPECT_EQ(ok("recent_list", "{}"), host::render_recent_reply(entries));
  EXPECT_EQ(stored(), host::render_recent_file(entries));  // nothing written
}

TEST_F(RecentTest, MalformedStoreReadsEmptyAndIsReplacedByTheNextWrite) {
  store(R"([{"path":"/p","name":"p","opened_at":3}])");
  EXPECT_EQ(ok("recent_list", "{}"), "[]");
  const auto list = call_list("recent_add", "/new.json");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(parsed(stored()), list);
}

TEST_F(RecentTest, ExtraMembersAreNotWrittenBack) {
  store(R"([{"path":"/p","name":"p","pinned":false,"opened_at":3,"size":12}])");
  call_list("recent_add", "/q");
  EXPECT_EQ(stored().find("size"), std::string::npos);
}

TEST_F(RecentTest, ClearWritesAnEmptyListWithoutReading) {
  store("not json at all");
  EXPECT_EQ(ok("recent_clear", "{}"), "[]");
  EXPECT_EQ(stored(), "[]");
}

TEST_F(RecentTest, WriteFailuresReturnNoList) {
  fs::create_directories(file());  // a folder where the file belongs
  const std::string error = "cannot write recent files: Is a directory (os error 21)";
  EXPECT_EQ(err("recent_add", R"({"path":"/a"})"), error);
  EXPECT_EQ(err("recent_remove", R"({"path":"/a"})"), error);
  EXPECT_EQ(err("recent_toggle_pin", R"({"path":"/a"})"), error);
  EXPECT_EQ(err("recent_clear", "{}"), error);
  EXPECT_EQ(ok("recent_list", "{}"), "[]");
}

TEST_F(RecentTest, ArgumentErrorsTouchNothing) {
  EXPECT_EQ(err("recent_add", "{}"),
            "invalid args `path` for command `recent_add`: command recent_add missing required "
            "key path");
  EXPECT_EQ(err("recent_remove", R"({"path":5})"),
            "invalid args `path` for command `recent_remove`: invalid type: integer `5`, expected "
            "a string");
  EXPECT_FALSE(fs::exists(dir_.path() / "config"));
}

TEST(RecentConfig, FolderErrorsAreAnswered) {
  testing::FakeAppHandle homeless;
  EXPECT_EQ(host::recent_list(homeless).error(), "cannot resolve config dir: unknown path");
  EXPECT_EQ(host::recent_add(homeless, "/a").error(), "cannot resolve config dir: unknown path");
  EXPECT_EQ(host::recent_clear(homeless).error(), "cannot resolve config dir: unknown path");
}

}  // namespace
}  // namespace larkspan
