// The first page's start answered ahead: the stores' replies, then the session's files that were
// read ahead, in order, as far as each one is ready.
#include "lib/page_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/value.h"
#include "json/writer.h"
#include "larkspan_row_block.h"
#include "test_support.h"

namespace larkspan {
namespace {

using testing::json_quote;

class PageStartTest : public testing::CommandTest {
 protected:
  void store_session(const std::string& value) { ok("session_save", "{\"value\":" + value + "}"); }
  std::string session_of(const std::vector<std::filesystem::path>& paths) {
    std::string out = "{\"paths\":[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (i) out += ',';
      out += json_quote(paths[i].string());
    }
    out += "],\"active\":null}";
    return out;
  }

  // Each reply as "cmd args -> value" or "cmd args -> error: text", values written compact.
  std::vector<std::string> replies() { return replies(state_); }
  std::vector<std::string> replies(AppState& state) {
    const std::string text = lib::first_page_replies(state, app_);
    auto doc = json::read(text);
    EXPECT_TRUE(doc) << text;
    std::vector<std::string> out;
    if (!doc) return out;
    const json::Value list = *doc->root().find("replies");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const json::Value r = list.at(i);
      std::string line(r.find("cmd")->as_string());
      line += ' ';
      line += json::to_compact(*r.find("args"));
      line += " -> ";
      if (const auto value = r.find("value")) {
        line += json::to_compact(*value);
      } else {
        line += "error: ";
        line += r.find("error")->as_string();
      }
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(PageStartTest, NothingStored) {
  EXPECT_EQ(replies(), (std::vector<std::string>{"settings_load {} -> null", "recent_list {} -> []",
                                                 "session_load {} -> null"}));
}

TEST_F(PageStartTest, TheSessionsFilesReadAheadOpenInOrderUpToTheFirstNotReady) {
  ok("settings_save", R"({"value":{"theme":"light"}})");
  const auto a = dir_.write("a.json", "[1]");
  const auto b = dir_.write("b.json", "[2]");
  const auto c = dir_.write("c.json", "[3]");
  store_session(session_of({a, b, c}));
  // b.json was not read ahead: it and every file after it are left to the page.
  read_ahead({a, c});

  const auto got = replies();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], R"(settings_load {} -> {"theme":"light"})");
  EXPECT_EQ(got[1], "recent_list {} -> []");
  EXPECT_EQ(got[2], "session_load {} -> " + session_of({a, b, c}));
  std::string open_a = "open_document {\"path\":";
  open_a += json_quote(a.string());
  open_a += "} -> ";
  ASSERT_TRUE(got[3].starts_with(open_a)) << got[3];
  // Exactly what the command would have answered: the page owns the document now.
  const std::string info_text = got[3].substr(open_a.size());
  auto info = json::read(info_text);
  ASSERT_TRUE(info);
  EXPECT_EQ(json::to_compact(*info->root().find("id")), "0");
  EXPECT_EQ(json::to_compact(*info->root().find("metadata")->find("node_count")), "2");
  EXPECT_EQ(state_.path_ids.lock()->at(a), 0u);
  EXPECT_EQ(state_.documents.lock()->size(), 1u);
  // The page's own opens go on from there, c.json still taken from what was read ahead.
  EXPECT_TRUE(
      ok("open_document", "{\"path\":" + json_quote(b.string()) + "}").starts_with("{\"id\":1,"));
  EXPECT_TRUE(
      ok("open_document", "{\"path\":" + json_quote(c.string()) + "}").starts_with("{\"id\":2,"));
}

// The commands after the opens: those of the page's first tree view, when it is known.
TEST_F(PageStartTest, TheFirstTreeViewsRowsWhenEveryFileOpened) {
  const auto a = dir_.write("a.json", "[1,[2]]");
  const auto b = dir_.write("b.json", "{\"b\":[1,[2,[3]]]}");
  const auto lines = dir_.write("c.jsonl", "{\"c\":1}\n");
  const auto broken = dir_.write("d.json", "[1,");
  const auto canonical = [](const std::filesystem::path& p) {
    return json_quote(std::filesystem::canonical(p).string());
  };
  struct Case {
    const char* name;
    std::string settings;  // stored settings, "" for none
    std::vector<std::filesystem::path> paths;
    std::string active;
    std::vector<std::string> after;  // the replies after the opens, up to their " -> "
  };
  // The first block of the page's row cache: the page asks for exactly this.
  const std::string block = std::to_string(LARKSPAN_ROW_BLOCK);
  const std::string tree_b = R"({"id":1,"offset":0,"limit":)" + block + "}";
  const Case cases[] = {
      {"the active tab",
       "",
       {a, b},
       canonical(b),
       {R"(expand_to_depth {"id":1,"depth":2})", "get_tree_window " + tree_b}},
      {"the stored depth",
       R"({"collapseDepth":3})",
       {b, a},
       canonical(b),
       {R"(expand_to_depth {"id":0,"depth":3})",
        R"(get_tree_window {"id":0,"offset":0,"limit":)" + block + "}"}},
      // An active path that no tab has leaves the last one active.
      {"the last tab",
       "",
       {a, b},
       json_quote("/elsewhere.json"),
       {R"(expand_to_depth {"id":1,"depth":2})", "get_tree_window " + tree_b}},
      // Stored values the page does not take: it uses the defaults, and so does the start.
      {"a depth past the dialog's range",
       R"({"collapseDepth":13})",
       {a, b},
       canonical(b),
       {R"(expand_to_depth {"id":1,"depth":2})", "get_tree_window " + tree_b}},
      {"a default view that is not a choice",
       R"({"defaultView":"query","collapseDepth":3})",
       {a, b},
       canonical(b),
       {R"(expand_to_depth {"id":1,"depth":3})", "get_tree_window " + tree_b}},
      {"files opening in the raw view", R"({"defaultView":"raw"})", {a, b}, canonical(b), {}},
      {"no expansion asked for", R"({"collapseDepth":1})", {a, b}, canonical(b), {}},
      {"a JSON Lines tab", "", {a, lines}, canonical(lines), {}},
      {"a tab that did not parse", "", {a, broken}, canonical(broken), {}},
      {"one file twice", "", {a, a}, canonical(a), {}},
  };
  for (const Case& c : cases) {
    if (c.settings.empty()) {
      std::filesystem::remove(dir_.path() / "config" / "settings.json");
    } else {
      ok("settings_save", "{\"value\":" + c.settings + "}");
    }
    std::string session = session_of(c.paths);
    session.replace(session.find("null"), 4, c.active);
    store_session(session);
    AppState state;  // a start of its own: ids from 0, files read ahead once
    testing::read_ahead(state, c.paths);
    const auto got = replies(state);
    ASSERT_EQ(got.size(), 3 + c.paths.size() + c.after.size()) << c.name;
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      const std::string& reply = got[3 + c.paths.size() + i];
      EXPECT_EQ(reply.substr(0, reply.find(" -> ")), c.after[i]) << c.name;
    }
    if (c.after.empty()) continue;
    // Exactly what the view's own requests would get on a plain start, the tree expanded first.
    const auto args_of = [](const std::string& line) { return line.substr(line.find(' ') + 1); };
    AppState plain;
    for (const auto& path : c.paths) {
      ASSERT_TRUE(invoke_handler(plain, app_, "open_document",
                                 "{\"path\":" + json_quote(path.string()) + "}"));
    }
    ASSERT_TRUE(invoke_handler(plain, app_, "expand_to_depth", args_of(c.after[0])));
    auto expected = invoke_handler(plain, app_, "get_tree_window", args_of(c.after[1]));
    ASSERT_TRUE(expected && *expected);
    auto reread = json::read(expected->value());
    ASSERT_TRUE(reread);
    const std::string rows = got.back().substr(got.back().find(" -> ") + 4);
    EXPECT_EQ(rows, json::to_compact(reread->root())) << c.name;
  }
}

TEST_F(PageStartTest, OnlyBoundedRepliesAndPlainSessions) {
  const auto a = dir_.write("a.json", "[1]");
  read_ahead({a});
  struct Case {
    const char* name;
    std::string session;
    std::size_t replies;  // after the two stores' replies
  };
  const Case cases[] = {
      // A hand-edited session of megabytes is asked for by the page; nothing opens.
      {"too long", session_of({a}).insert(1, "\"pad\":\"" + std::string(300 * 1024, 'x') + "\","),
       0},
      {"a path that is not a text first", "{\"paths\":[7," + json_quote(a.string()) + "]}", 1},
      {"paths that are not a list", "{\"paths\":" + json_quote(a.string()) + "}", 1},
  };
  for (const Case& c : cases) {
    store_session(c.session);
    EXPECT_EQ(replies().size(), 2 + c.replies) << c.name;
    EXPECT_TRUE(state_.documents.lock()->empty()) << c.name;
  }
  // The file read ahead is still there for the page's own open.
  EXPECT_TRUE(
      ok("open_document", "{\"path\":" + json_quote(a.string()) + "}").starts_with("{\"id\":0,"));
}

}  // namespace
}  // namespace larkspan
