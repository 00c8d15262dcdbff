// Megabyte keys through the commands: every reply that lists rows, hits or entries stays as
// small as its items with their keys cut, and the whole key is still there for copying a path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/value.h"
#include "test_support.h"

namespace larkspan {
namespace {

using testing::CommandTest;

constexpr std::size_t kKeyBytes = 1 << 20;
constexpr int kKeys = 5;

// Bytes one listed item may take with its keys cut (a cut key is about 200 bytes here).
constexpr std::size_t kItemBytes = 1024;

std::string long_key(int i) {
  return std::string(kKeyBytes, static_cast<char>('a' + i));
}

// {"aaa…":{"n":0},"bbb…":{"n":0},…} with `n` as given.
std::string document(int n) {
  std::string out = "{";
  for (int i = 0; i < kKeys; ++i) {
    if (i) out += ',';
    out += '"' + long_key(i) + "\":{\"n\":" + std::to_string(n) + "}";
  }
  return out + "}";
}

class LongKeysTest : public CommandTest {
 protected:
  // The number of elements of the reply's list `member` (the reply itself when it is empty).
  static std::size_t items(const std::string& reply, std::string_view member) {
    auto doc = json::read(reply);
    EXPECT_TRUE(doc.ok());
    if (!doc.ok()) return 0;
    const json::Value root = doc.value().root();
    if (member.empty()) return root.size();
    const auto list = root.find(member);
    EXPECT_TRUE(list.has_value()) << member;
    return list ? list->size() : 0;
  }
};

TEST_F(LongKeysTest, ListingRepliesStayBoundedByTheirItems) {
  const std::uint32_t left = open_text(document(0));
  const std::uint32_t right = open_text(document(1));
  const std::string doc = "{\"id\":" + std::to_string(left);
  ok("expand_to_depth", doc + ",\"depth\":3}");
  struct Case {
    std::string command;
    std::string args;
    std::string list;  // the member holding the items; "" for the reply itself
    std::size_t at_least;
  };
  const std::vector<Case> cases = {
      {"get_tree_window", doc + ",\"offset\":0,\"limit\":200}", "nodes", 1 + 2 * kKeys},
      {"reveal_tree_window", doc + ",\"nodeId\":2,\"before\":0,\"limit\":200,\"detailBytes\":64}",
       "nodes", 2 * kKeys - 1},
      {"run_search",
       doc + ",\"options\":{\"query\":\"n\",\"in_keys\":true,\"in_values\":false,"
             "\"case_sensitive\":true,\"exact\":true,\"regex\":false,\"subtree_root\":null,"
             "\"limit\":100}}",
       "results", kKeys},
      {"run_query", doc + ",\"expr\":\"$.*\",\"limit\":100}", "nodes", kKeys},
      {"run_diff",
       "{\"leftId\":" + std::to_string(left) + ",\"rightId\":" + std::to_string(right) +
           ",\"mode\":{\"mode\":\"by_index\"}}",
       "entries", kKeys},
      {"get_node_path", doc + ",\"nodeId\":2,\"cutKeys\":true}", "", 2},
  };
  for (const Case& c : cases) {
    const std::string reply = ok(c.command, c.args);
    const std::size_t n = items(reply, c.list);
    EXPECT_GE(n, c.at_least) << c.command;
    EXPECT_LT(reply.size(), (n + 1) * kItemBytes) << c.command;
  }
}

TEST_F(LongKeysTest, PathsToCopyHoldTheWholeKey) {
  const std::uint32_t id = open_text(document(0));
  const std::string node = "{\"id\":" + std::to_string(id) + ",\"nodeId\":2";
  const std::string whole_path = "$." + long_key(0) + ".n";
  const std::string whole_pointer = "/" + long_key(0) + "/n";
  for (const std::string& args : {node + "}", node + ",\"cutKeys\":false}"}) {
    const std::string text = ok("get_node_path", args);  // the document reads into it
    auto reply = json::read(text);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.value().root().find("path")->as_string(), whole_path) << args.substr(0, 40);
    EXPECT_EQ(reply.value().root().find("pointer")->as_string(), whole_pointer);
  }
  const std::string shown_text = ok("get_node_path", node + ",\"cutKeys\":true}");
  auto shown = json::read(shown_text);
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(shown.value().root().find("path")->as_string(),
            "$." + long_key(0).substr(0, 200) + "\u2026.n");
  EXPECT_EQ(err("get_node_path", node + ",\"cutKeys\":1}").rfind("invalid args `cutKeys`", 0), 0u);
}

}  // namespace
}  // namespace larkspan
