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

// Turns a stored file or a command reply into entries. A damaged text records a test failure but
// still yields whatever entries parse_recent kept, so the calling test goes on to compare them.
std::vector<RecentEntry> parsed(const std::string& text) {
  auto file = host::parse_recent(text);
  if (file.damaged) ADD_FAILURE() << "not a recent list: " << text;
  return file.entries;
}

// Builds count unpinned entries numbered from first. Each path is "/f" plus its number, each name
// is that path without its leading slash, and opened_at is the number itself. For example, (1, 3)
// gives /f1, /f2, /f3 at times 1, 2, 3, so a higher number is a newer entry.
std::vector<RecentEntry> unpinned_series(std::uint64_t first, std::uint64_t count) {
  std::vector<RecentEntry> entries;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string path = "/f" + std::to_string(first + i);
    entries.push_back({path, path.substr(1), false, first + i});
  }
  return entries;
}

// The fixture writes the recent file directly with store and reads it back with stored, bypassing
// the commands. call_list sends one command with a path argument and parses the list it answers.
class RecentTest : public CommandTest {
 protected:
  // This is the one place the commands read and write, under the test's own temporary folder.
  fs::path file() const { return dir_.path() / "config" / "recent.json"; }
  void store(const std::string& text) const {
    // The config folder may not exist yet, and the stream below would fail quietly without it.
    fs::create_directories(file().parent_path());
    // Binary and trunc make the file hold exactly these bytes, with nothing left from an earlier
    // store.
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
  }
  void store(const std::vector<RecentEntry>& entries) const {
    store(host::render_recent_file(entries));
  }
  // A missing file reads as an empty string, not as an error.
  std::string stored() const { return host::read_whole_file(file()).value_or(""); }
  std::vector<RecentEntry> call_list(std::string_view name, std::string_view path) {
    // json_quote escapes the path, so paths holding quotes or megabytes of text still form one
    // valid argument.
    return parsed(ok(name, "{\"path\":" + json_quote(path) + "}"));
  }
};

// The file form puts one member per line with two-space indentation, while the reply form is
// compact. Both escape the quote in c"d as \" and write an empty list as just "[]".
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

// Both '/' and '\\' count as separators, and the last one wins. A trailing separator gives an
// empty name, and a path without one is its own name.
TEST(RecentForm, NameIsTheTextAfterTheLastSeparator) {
  const std::pair<std::string, std::string> cases[] = {
      {"/data/a.json", "a.json"}, {"C:\\docs\\b.json", "b.json"}, {"a/b\\c.json", "c.json"},
      {"/data/dir/", ""},         {"plain.json", "plain.json"},   {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(host::recent_name_of(path), name) << path;
}

// Each element is read on its own: one of the wrong shape is dropped, the others are kept.
TEST(RecentForm, ReadingIsTolerantOfShapeButStrictAboutMembers) {
  // Each element text is paired with whether it survives reading. Members may come in any order,
  // unknown members are ignored, a four-item array is accepted, and opened_at may reach 2^64-1. A
  // missing or repeated member, a wrong type, null, a negative, fractional, exponent or 2^64 time,
  // an array of three or five items, and a bare number are each dropped.
  const std::pair<std::string, bool> elements[] = {
      {R"({"path":"/p","name":"p","pinned":false,"opened_at":3})", true},
      {R"({"opened_at":3,"pinned":true,"name":"p","path":"/p"})", true},
      {R"({"path":"/p","name":"p","pinned":false,"opened_at":3,"size":9})", true},
      {R"(["/p","p",false,3])", true},
      {R"({"path":"/p","name":"p","pinned":false,"opened_at":18446744073709551615})", true},
      {R"({"path":"/p","name":"p","opened_at":3})", false},
      {R"({"path":"/p","path":"/q","name":"p","pinned":false,"opened_at":3})", false},
      {R"({"path":"/p","name":"p","pinned":"no","opened_at":3})", false},
      {R"({"path":"/p","name":null,"pinned":false,"opened_at":3})", false},
      {R"({"path":"/p","name":"p","pinned":false,"opened_at":-1})", false},
      {R"({"path":"/p","name":"p","pinned":false,"opened_at":1.5})", false},
      {R"({"path":"/p","name":"p","pinned":false,"opened_at":1e3})", false},
      {R"({"path":"/p","name":"p","pinned":false,"opened_at":18446744073709551616})", false},
      {R"(["/p","p",false])", false},
      {R"(["/p","p",false,3,4])", false},
      {R"(1)", false},
  };
  const std::string good = R"({"path":"/g","name":"g","pinned":true,"opened_at":1})";
  for (const auto& [element, readable] : elements) {
    // The element sits between two good ones. A dropped element then shows as 2 entries instead of
    // 3, which also proves its neighbours survive and the file is not called damaged.
    const auto file = host::parse_recent("[" + good + "," + element + "," + good + "]");
    EXPECT_FALSE(file.damaged) << element;
    EXPECT_EQ(file.entries.size(), readable ? 3u : 2u) << element;
  }
  // A leading unknown member does not stop the rest of the object being read.
  const auto extra = host::parse_recent(R"([{"size":1,"path":"/p","pinned":true,"name":"n",)"
                                        R"("opened_at":7}])");
  EXPECT_EQ(extra.entries, (std::vector<RecentEntry>{{"/p", "n", true, 7}}));
}

// A text that is not one array is damaged; what it held whole before the damage is kept.
TEST(RecentForm, DamagedTextKeepsTheWholeEntriesBeforeTheDamage) {
  const std::string a = R"({"path":"/a","name":"a","pinned":false,"opened_at":1})";
  const std::string b = R"(["/b","b",true,2])";
  // Each text is paired with how many whole entries remain. A text cut inside the third element
  // keeps a and b. Brackets inside a string do not end the array, so only a survives. Trailing
  // text, a byte-order mark or a lone object each mark the text damaged.
  const std::pair<std::string, std::size_t> cases[] = {
      {"[" + a + "," + b + R"(,{"path":"/c","na)", 2},  // cut inside a member
      {"[" + a + "," + b, 2},                           // cut after an element
      {"[" + a + ",", 1},                               // cut after a comma
      {"[" + a + R"(,{"path":"a \",\"]{"} oops)", 1},   // brackets inside a string
      {"[" + a + "," + b + "] []", 2},                  // trailing text
      {"", 0},
      {"not json at all", 0},
      {"\xef\xbb\xbf[]", 0},
      {R"({"path":"/p","name":"p","pinned":false,"opened_at":3})", 0},
  };
  for (const auto& [text, kept] : cases) {
    const auto file = host::parse_recent(text);
    EXPECT_TRUE(file.damaged) << text;
    EXPECT_EQ(file.entries.size(), kept) << text;
  }
  // Whitespace around the array is not damage.
  EXPECT_FALSE(host::parse_recent("  [ ]  ").damaged);
}

// The normal form puts every pinned entry first in stored order. Then come the unpinned entries,
// newest opened_at first, equal times keeping their order, and at most 30 of them.
TEST(RecentForm, NormalFormKeepsPinnedAndThirtyNewestUnpinned) {
  // Here there are 31 plus 2 tie entries, so 33 unpinned, and the three oldest (/f1, /f2, /f3) go.
  // All 35 pinned entries stay in front despite opened_at 0, so pins are never capped or ordered
  // by time.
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
  // opened_at is bracketed by two now_millis readings, so it comes from that same millisecond
  // clock at the moment of the add.
  const std::uint64_t before = host::now_millis();
  const auto list = call_list("recent_add", "/data/a.json");
  const std::uint64_t after = host::now_millis();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, "/data/a.json");
  EXPECT_EQ(list[0].name, "a.json");
  EXPECT_FALSE(list[0].pinned);
  EXPECT_GE(list[0].opened_at, before);
  EXPECT_LE(list[0].opened_at, after);
  // The add both writes the file form and answers the same list that a later recent_list returns.
  EXPECT_EQ(stored(), host::render_recent_file(list));
  EXPECT_EQ(ok("recent_list", "{}"), host::render_recent_reply(list));
}

// Stored order is /other (pinned, time 50), then /x (pinned, 5), then /x (unpinned, 1). The add
// renews only the first /x. It gets a time above 50, so it moves ahead of /other, and it keeps its
// own name and pin.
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

// The store holds 30 unpinned entries and one pinned. Adding /new makes 31 unpinned, so /f1, the
// one with the smallest time, is dropped, leaving 1 + 30 entries. /pinned leads despite time 0,
// and /new is the newest unpinned.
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

// The stored list is far from normal form: the first 20 are reversed, there are 40 unpinned, and
// /gone appears twice. The remove must keep the other 40 entries in stored order, untrimmed.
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
  // 40 entries less /f1 leave 39, so removing never trims to 30.
  EXPECT_EQ(call_list("recent_remove", "/f1").size(), 39u);
}

// Pinning /a leaves the order as it is, since pinned entries already lead. Unpinning /a sorts it
// behind /b, because its time 1 is below 2.
TEST_F(RecentTest, TogglePinFlipsAndNormalizes) {
  store({{"/a", "a", false, 1}, {"/b", "b", false, 2}});
  auto list = call_list("recent_toggle_pin", "/a");
  EXPECT_EQ(list, (std::vector<RecentEntry>{{"/a", "a", true, 1}, {"/b", "b", false, 2}}));
  list = call_list("recent_toggle_pin", "/a");
  EXPECT_EQ(list, (std::vector<RecentEntry>{{"/b", "b", false, 2}, {"/a", "a", false, 1}}));
}

// The toggle matches no entry, yet the 33 stored entries are still normalized to the 30 newest,
// /f33 first, and written back.
TEST_F(RecentTest, ToggleOfAnUnlistedPathStillRewritesInNormalForm) {
  std::vector<RecentEntry> entries = unpinned_series(1, 33);
  store(entries);
  const auto list = call_list("recent_toggle_pin", "/none");
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list.front().path, "/f33");
  EXPECT_EQ(parsed(stored()), list);
}

// recent_list answers the stored 41 entries as they stand, untrimmed and unsorted with the pinned
// one last.
TEST_F(RecentTest, ListAnswersTheFileAsItStands) {
  std::vector<RecentEntry> entries = unpinned_series(1, 40);
  entries.push_back({"/p", "p", true, 0});
  store(entries);
  EXPECT_EQ(ok("recent_list", "{}"), host::render_recent_reply(entries));
  EXPECT_EQ(stored(), host::render_recent_file(entries));  // nothing written
}

// One bad entry costs only itself; a damaged file is kept aside whole before it is replaced, and
// only by a command that writes.
TEST_F(RecentTest, BadEntriesAreDroppedAndADamagedFileIsKeptAside) {
  // The good list has four unpinned entries and one pinned. The bad entry fails only on its pinned
  // type.
  std::vector<RecentEntry> good = unpinned_series(1, 4);
  good.push_back({"/pinned", "pinned", true, 9});
  const std::string bad = R"({"path":"/bad","name":"bad","pinned":"yes","opened_at":5})";
  std::string text = host::render_recent_file(good);
  // size()-2 lands just before the final "\n]", so the bad entry is spliced in as a last element
  // and the array stays well formed.
  text.insert(text.size() - 2, ",\n  " + bad);
  store(text);
  // 5 good entries plus /new make 6. A dropped entry is not damage, so no copy is kept aside.
  EXPECT_EQ(call_list("recent_add", "/new").size(), 6u);
  EXPECT_FALSE(fs::exists(file().string() + ".bad"));

  const std::string whole = host::render_recent_file(good);
  // Cutting at the last "path" leaves an open brace for the pinned entry, so only the four
  // unpinned entries are whole.
  const std::string cut = whole.substr(0, whole.rfind("\"path\""));  // inside the last entry
  for (const std::string& damaged : {cut, std::string("not json at all")}) {
    // This clears the copy left by the previous pass, so the checks below see only this pass.
    fs::remove(file().string() + ".bad");
    store(damaged);
    EXPECT_EQ(parsed(ok("recent_list", "{}")).size(), damaged == cut ? 4u : 0u);
    EXPECT_FALSE(fs::exists(file().string() + ".bad"));  // listing writes nothing
    const auto list = call_list("recent_add", "/new");
    EXPECT_EQ(list.size(), damaged == cut ? 5u : 1u);
    EXPECT_EQ(parsed(stored()), list);
    // The add moves the damaged text aside byte for byte before writing its list. That list has 4
    // + 1 or 0 + 1 entries.
    EXPECT_EQ(host::read_whole_file(file().string() + ".bad"), damaged);
  }
}

// A path or name longer than any path can be (4095 bytes, PATH_MAX less its NUL) makes the entry
// a bad one: dropped like any other, the rest kept, and never handed to the page.
TEST_F(RecentTest, EntriesLongerThanAnyPathAreDropped) {
  // This builds a path of exactly `bytes` bytes that begins with '/'.
  const auto path_of = [](std::size_t bytes) {
    std::string path(bytes, 'p');
    path[0] = '/';
    return path;
  };
  const struct {
    std::string path;
    std::string name;
    bool kept;
  } cases[] = {
      {path_of(4095), "longest", true},
      {path_of(4096), "one over", false},
      {path_of(4097), "two over", false},
      {path_of(10 << 20), "ten megabytes", false},
      {"/huge-name", std::string(10 << 20, 'n'), false},
      {"/long-name", std::string(4096, 'n'), false},
      {"/longest-name", std::string(4095, 'n'), true},
  };
  // all holds every case between a pinned first entry and an unpinned last one. kept mirrors only
  // the readable ones, so the listing must match kept in order.
  std::vector<RecentEntry> all = {{"/first", "first", true, 5}};
  std::vector<RecentEntry> kept = all;
  for (const auto& c : cases) {
    all.push_back({c.path, c.name, false, 3});
    if (c.kept) kept.push_back(all.back());
  }
  all.push_back({"/last", "last", false, 1});
  kept.push_back(all.back());
  store(all);
  EXPECT_EQ(parsed(ok("recent_list", "{}")), kept);
  const auto list = call_list("recent_add", "/new");
  EXPECT_EQ(list.size(), kept.size() + 1);
  // Staying under 64 KiB shows that the multi-megabyte entries were not written back.
  EXPECT_LT(stored().size(), 64u << 10);
  EXPECT_FALSE(fs::exists(file().string() + ".bad"));  // not damaged: nothing kept aside
}

// What "recent_add" answers is what the next read gives: a path that the read would drop is not
// stored by the add either, and the rest of the list is saved as for any add.
TEST_F(RecentTest, AnAddedPathLongerThanAnyPathIsNotStored) {
  store({{"/kept", "kept", false, 1}});
  // At 4095 bytes the path is stored. Longer paths are answered and saved without themselves.
  for (const std::size_t bytes : {4095, 4096, 10 << 20}) {
    SCOPED_TRACE(bytes);
    std::string path(bytes, 'p');
    path[0] = '/';
    const std::string reply = ok("recent_add", "{\"path\":" + json_quote(path) + "}");
    // With EXPECT_TRUE a mismatch is reported without printing both replies, which may hold a
    // ten-megabyte path.
    EXPECT_TRUE(ok("recent_list", "{}") == reply);
    const auto list = parsed(reply);
    const bool listed =
        std::any_of(list.begin(), list.end(), [&](const RecentEntry& e) { return e.path == path; });
    EXPECT_EQ(listed, bytes <= 4095);
    // /kept has time 1 and every add is newer, so it stays last.
    EXPECT_EQ(list.back().path, "/kept");
  }
  EXPECT_FALSE(fs::exists(file().string() + ".bad"));
}

TEST_F(RecentTest, ExtraMembersAreNotWrittenBack) {
  // "size" is read and ignored, so the file rewritten by the add no longer holds it.
  store(R"([{"path":"/p","name":"p","pinned":false,"opened_at":3,"size":12}])");
  call_list("recent_add", "/q");
  EXPECT_EQ(stored().find("size"), std::string::npos);
}

TEST_F(RecentTest, ClearWritesAnEmptyListWithoutReading) {
  // The stored text is garbage, yet clear succeeds, since it never reads the file.
  store("not json at all");
  EXPECT_EQ(ok("recent_clear", "{}"), "[]");
  EXPECT_EQ(stored(), "[]");
}

TEST_F(RecentTest, WriteFailuresReturnNoList) {
  // A directory at the file's path makes every writing command fail with the OS error text.
  // recent_list still answers an empty list.
  fs::create_directories(file());  // a folder where the file belongs
  const std::string error = "cannot write recent files: Is a directory (os error 21)";
  EXPECT_EQ(err("recent_add", R"({"path":"/a"})"), error);
  EXPECT_EQ(err("recent_remove", R"({"path":"/a"})"), error);
  EXPECT_EQ(err("recent_toggle_pin", R"({"path":"/a"})"), error);
  EXPECT_EQ(err("recent_clear", "{}"), error);
  EXPECT_EQ(ok("recent_list", "{}"), "[]");
}

// Bad arguments are refused before any file work, so the config folder is never even created.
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
  // A default FakeAppHandle resolves no config folder. Each call then returns that error instead
  // of a list.
  testing::FakeAppHandle homeless;
  EXPECT_EQ(host::recent_list(homeless).error(), "cannot resolve config dir: unknown path");
  EXPECT_EQ(host::recent_add(homeless, "/a").error(), "cannot resolve config dir: unknown path");
  EXPECT_EQ(host::recent_clear(homeless).error(), "cannot resolve config dir: unknown path");
}

}  // namespace
}  // namespace larkspan
