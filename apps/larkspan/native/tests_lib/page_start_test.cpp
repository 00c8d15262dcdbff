// The first page's start answered ahead: the stores' replies, then the session's files that were
// read ahead, in order, as far as each one is ready.
#include "lib/page_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/value.h"
#include "json/writer.h"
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
  std::vector<std::string> replies() {
    const std::string text = lib::first_page_replies(state_, app_);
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
      {"too long", session_of({a}).insert(1, "\"pad\":\"" + std::string(70 * 1024, 'x') + "\","),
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
