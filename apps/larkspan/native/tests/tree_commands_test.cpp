// Tree commands through the handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/value.h"
#include "test_support.h"

namespace larkspan {
namespace {

// Commands run against document id 0, the first one each test opens, unless a test builds its own
// arguments.
class TreeCommandsTest : public testing::CommandTest {
 protected:
  // The ids of a page and its total.
  std::pair<std::vector<std::uint32_t>, std::uint64_t> page(std::uint32_t id, std::uint64_t offset,
                                                            std::uint64_t limit) {
    const std::string reply =
        ok("get_tree_window", "{\"id\":" + std::to_string(id) +
                                  ",\"offset\":" + std::to_string(offset) +
                                  ",\"limit\":" + std::to_string(limit) + "}");
    // The reply is parsed back so that only the ids and the total are compared. When parsing fails
    // the helper marks a failure and returns an empty pair.
    auto doc = json::read(reply);
    EXPECT_TRUE(doc) << reply;
    if (!doc) return {};
    std::vector<std::uint32_t> ids;
    const auto nodes = *doc->root().find("nodes");
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      ids.push_back(static_cast<std::uint32_t>(
          std::stoul(std::string(nodes.at(i).find("id")->number_text()))));
    }
    return {ids, std::stoull(std::string(doc->root().find("total")->number_text()))};
  }
  void expand(std::uint32_t node, bool on, std::string_view command = "set_node_expanded") {
    // The node key is spelled "nodeId" on the wire. `command` lets the same helper drive
    // set_subtree_expanded.
    EXPECT_EQ(ok(command, "{\"id\":0,\"nodeId\":" + std::to_string(node) +
                              ",\"expanded\":" + (on ? "true" : "false") + "}"),
              "null");
  }
  using Ids = std::vector<std::uint32_t>;
  // The reply assembled from the separate calls in the first pass of each case. It is kept so that
  // the combined pass, which runs next, can be compared against it.
  std::string separate_;
};

TEST_F(TreeCommandsTest, PagesThroughVisibleRows) {
  open_text("[1,[2,3]]");  // nodes 0 [..], 1 (1), 2 [2,3], 3 (2), 4 (3)
  // When the text is opened, the root is expanded and node 2 is collapsed, so three rows show.
  EXPECT_EQ(page(0, 0, 10), std::make_pair(Ids{0, 1, 2}, std::uint64_t{3}));
  expand(2, true);
  EXPECT_EQ(page(0, 0, 10), std::make_pair(Ids{0, 1, 2, 3, 4}, std::uint64_t{5}));
  EXPECT_EQ(page(0, 1, 2), std::make_pair(Ids{1, 2}, std::uint64_t{5}));
  // An offset at or past the total, up to the largest 64-bit value, gives no rows and does not
  // overflow. The total is still reported.
  EXPECT_EQ(page(0, 5, 2), std::make_pair(Ids{}, std::uint64_t{5}));
  EXPECT_EQ(page(0, 18446744073709551615ull, 2), std::make_pair(Ids{}, std::uint64_t{5}));
  EXPECT_EQ(page(0, 0, 0), std::make_pair(Ids{}, std::uint64_t{5}));
  expand(0, false);
  // With the root collapsed, its expanded child 2 is hidden along with everything else under it.
  EXPECT_EQ(page(0, 0, 10), std::make_pair(Ids{0}, std::uint64_t{1}));
  EXPECT_EQ(ok("collapse_all", R"({"id":0})"), "null");
  // collapse_all returns to the opening state: the root is open and node 2's expansion is cleared.
  EXPECT_EQ(page(0, 0, 10), std::make_pair(Ids{0, 1, 2}, std::uint64_t{3}));
}

TEST_F(TreeCommandsTest, RowFormOfRootElementAndMember) {
  open_text("{\"k\":[true]}");
  ok("set_node_expanded", R"({"id":0,"nodeId":1,"expanded":true})");
  // Here byte_end is exclusive: the root spans bytes 0 to 12 of the 12-byte text. Line and column
  // count from 1, so the array at byte 5 is at column 6. A member's array_index is null and an
  // element's key is null.
  EXPECT_EQ(
      ok("get_tree_window", R"({"id":0,"offset":0,"limit":3})"),
      R"({"nodes":[)"
      R"({"id":0,"parent_id":null,"key":null,"array_index":null,"value_type":"object","child_count":1,"depth":0,"byte_start":0,"byte_end":12,"line":1,"column":1,"preview":"{ 1 key }"},)"
      R"({"id":1,"parent_id":0,"key":"k","array_index":null,"value_type":"array","child_count":1,"depth":1,"byte_start":5,"byte_end":11,"line":1,"column":6,"preview":"[ 1 item ]"},)"
      R"({"id":2,"parent_id":1,"key":null,"array_index":0,"value_type":"boolean","child_count":0,"depth":2,"byte_start":6,"byte_end":10,"line":1,"column":7,"preview":"true"}],"total":3})");
}

TEST_F(TreeCommandsTest, PageIsCappedAt5000Rows) {
  std::string text = "[";
  // 6000 zeros under the root make 6001 rows. Asking for 6000 returns only 5000 of them, while the
  // total stays 6001.
  for (int i = 0; i < 6000; ++i) text += i ? ",0" : "0";
  text += "]";
  open_text(text);
  auto [ids, total] = page(0, 0, 6000);
  EXPECT_EQ(ids.size(), 5000u);
  EXPECT_EQ(total, 6001u);
}

TEST_F(TreeCommandsTest, ExpansionCommands) {
  open_text(R"({"a":{"b":{"c":1}},"d":[2]})");  // 0 {}, 1 a, 2 b, 3 c, 4 d, 5 (2)
  // set_subtree_expanded opens node 1 and every descendant, 2 included, but leaves the sibling "d"
  // (node 4) closed.
  expand(1, true, "set_subtree_expanded");
  EXPECT_EQ(page(0, 0, 10).first, (Ids{0, 1, 2, 3, 4}));
  expand(3, true, "set_subtree_expanded");  // a scalar: nothing changes
  EXPECT_EQ(page(0, 0, 10).second, 5u);
  expand(1, false, "set_subtree_expanded");
  EXPECT_EQ(page(0, 0, 10).first, (Ids{0, 1, 4}));
  expand(0, true, "set_subtree_expanded");
  EXPECT_EQ(page(0, 0, 10).second, 6u);
  // Ids at or past the node count change nothing and are no error.
  expand(6, false);
  expand(6, false, "set_subtree_expanded");
  EXPECT_EQ(page(0, 0, 10).second, 6u);

  // Depth 0 closes even the root. Depth n opens the nodes above depth n: depth 1 shows the root's
  // children, and depth 2 also shows "b" and the 2 under "d".
  EXPECT_EQ(ok("expand_to_depth", R"({"id":0,"depth":0})"), "null");
  EXPECT_EQ(page(0, 0, 10), std::make_pair(Ids{0}, std::uint64_t{1}));
  ok("expand_to_depth", R"({"id":0,"depth":1})");
  EXPECT_EQ(page(0, 0, 10).first, (Ids{0, 1, 4}));
  ok("expand_to_depth", R"({"id":0,"depth":2})");
  EXPECT_EQ(page(0, 0, 10).first, (Ids{0, 1, 2, 4, 5}));
  ok("expand_to_depth", R"({"id":0,"depth":2000000000})");
  EXPECT_EQ(page(0, 0, 10).second, 6u);
}

TEST_F(TreeCommandsTest, NodeValuePathAndReveal) {
  open_text("{\"a\":[1, {\"b c\":\"x\\ny\"}],\n\"e\":1.50e3}");
  // 0 {}, 1 a, 2 (1), 3 {}, 4 "b c", 5 e
  EXPECT_EQ(ok("get_node_value", R"({"id":0,"nodeId":4})"), R"("\"x\\ny\"")");
  EXPECT_EQ(ok("get_node_value", R"({"id":0,"nodeId":5})"), R"("1.50e3")");
  EXPECT_EQ(ok("get_node_value", R"({"id":0,"nodeId":3})"), R"("{\"b c\":\"x\\ny\"}")");
  EXPECT_EQ(ok("get_node_path", R"({"id":0,"nodeId":0})"), R"({"path":"$","pointer":""})");
  // The key with a space gets the bracket form in the path but stays raw in the pointer.
  EXPECT_EQ(ok("get_node_path", R"({"id":0,"nodeId":4})"),
            R"({"path":"$.a[1]['b c']","pointer":"/a/1/b c"})");
  for (std::string_view command : {"get_node_value", "get_node_path", "reveal_node"}) {
    EXPECT_EQ(err(command, R"({"id":0,"nodeId":6})"), "unknown node id") << command;
  }
  EXPECT_EQ(ok("reveal_node", R"({"id":0,"nodeId":0})"), "0");
  // A reveal opens the node's ancestors and answers its row. Rows 0 to 3 are the root, "a", 1 and
  // the inner object, so node 4 lands on row 4.
  EXPECT_EQ(ok("reveal_node", R"({"id":0,"nodeId":4})"), "4");
  EXPECT_EQ(page(0, 4, 1).first, (Ids{4}));
}

TEST_F(TreeCommandsTest, RevealAfterRootCollapsedStillFindsNode) {
  open_text("[[[1]]]");
  ok("expand_to_depth", R"({"id":0,"depth":0})");
  // Depth 0 had closed the root, and the reveal reopens every ancestor, which gives four rows.
  EXPECT_EQ(ok("reveal_node", R"({"id":0,"nodeId":3})"), "3");
  EXPECT_EQ(page(0, 0, 10).second, 4u);
}

TEST_F(TreeCommandsTest, DocumentsWithoutTreeUseTheirWording) {
  open_text("{\"a\":1}\n", "rows.jsonl");
  open_text("[1,", "broken.json");
  for (std::uint32_t id : {0u, 1u}) {
    const std::string i = std::to_string(id);
    // Only get_tree_window adds the hint to use Raw view. One argument object carries the keys
    // every other command needs, so only the missing tree is reported.
    EXPECT_EQ(err("get_tree_window", "{\"id\":" + i + ",\"offset\":0,\"limit\":1}"),
              "document has no parsed tree (open it in Raw view)");
    for (std::string_view command : {"set_node_expanded", "set_subtree_expanded", "get_node_value",
                                     "get_node_path", "reveal_node"}) {
      EXPECT_EQ(err(command, "{\"id\":" + i + ",\"nodeId\":0,\"expanded\":true}"),
                "document has no parsed tree")
          << command;
    }
    EXPECT_EQ(err("expand_to_depth", "{\"id\":" + i + ",\"depth\":1}"),
              "document has no parsed tree");
    EXPECT_EQ(err("collapse_all", "{\"id\":" + i + "}"), "document has no parsed tree");
  }
}

TEST_F(TreeCommandsTest, NodeValueDisplayBound) {
  open_text("{\"s\":\"ab\xC3\xA9z\",\"n\":[1,2,3]}");
  struct Case {
    std::string node;
    std::string bound;
    std::string want;
  };
  // The bound counts bytes of source text and never splits a UTF-8 character. Node 1 is "abéz"
  // with its quotes: 4 bytes would cut é after '"ab', so those 3 bytes are returned, while 5 takes
  // é whole. A bound of 0 gives "", and null means no bound.
  const std::vector<Case> cases = {
      {"0", "5", R"("{\"s\":")"},
      {"1", "4", R"("\"ab")"},  // the two-byte character would be
                                // cut: it is left out
      {"1", "5", "\"\\\"ab\xC3\xA9\""},
      {"2", "100", R"("[1,2,3]")"},
      {"2", "0", R"("")"},
      {"2", "null", R"("[1,2,3]")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        ok("get_node_value", "{\"id\":0,\"nodeId\":" + c.node + ",\"maxBytes\":" + c.bound + "}"),
        c.want)
        << c.node << " " << c.bound;
  }
  EXPECT_EQ(err("get_node_value", R"({"id":0,"nodeId":9,"maxBytes":5})"), "unknown node id");
}

// The combined reveal answers exactly what reveal_node, get_tree_window, get_node_path and a
// bounded get_node_value answer one after another.
TEST_F(TreeCommandsTest, RevealTreeWindowAnswersWhatTheSeparateCallsDo) {
  const std::string text = "[[1,2],[3,{\"k\":\"v\xC3\xA9w\"}],4,5]";
  // 0 [..], 1 [1,2], 2 (1), 3 (2), 4 [3,{}], 5 (3), 6 {}, 7 "k", 8 (4), 9 (5)
  struct Case {
    std::uint32_t node;
    std::uint64_t before, limit, bytes;
  };
  const std::vector<Case> cases = {
      {7, 2, 4, 100},   // rows above it: the window starts `before` rows up
      {7, 50, 3, 100},  // fewer rows above it than asked for: the window starts at row 0
      {7, 0, 100, 4},   // the text cut before the two-byte character
      {0, 5, 2, 0},     // the root
      {9, 1, 100, 2},   // the last row
  };
  // Both passes open a fresh copy and collapse it first, so the separate calls and the combined
  // one start from the same state.
  for (const auto& c : cases) {
    const std::string node = std::to_string(c.node);
    for (bool combined : {false, true}) {
      const std::uint32_t id = open_text(text);
      const std::string doc = "{\"id\":" + std::to_string(id) + ",\"nodeId\":" + node;
      ok("collapse_all", "{\"id\":" + std::to_string(id) + "}");
      if (!combined) {
        const std::string row = ok("reveal_node", doc + "}");
        const std::uint64_t at = std::stoull(row);
        // This clamps at row 0 without unsigned underflow. Node 7 is revealed at row 5 (rows 0, 1,
        // 4, 5, 6, 7 in that order), so before 2 gives offset 3 and before 50 gives 0.
        const std::uint64_t offset = at - std::min(at, c.before);
        const std::string window =
            ok("get_tree_window", "{\"id\":" + std::to_string(id) +
                                      ",\"offset\":" + std::to_string(offset) +
                                      ",\"limit\":" + std::to_string(c.limit) + "}");
        const std::string path_reply = ok("get_node_path", doc + "}");
        auto paths = json::read(path_reply);
        ASSERT_TRUE(paths);
        const std::string value =
            ok("get_node_value", doc + ",\"maxBytes\":" + std::to_string(c.bytes) + "}");
        // The window's braces are stripped so that its nodes and total sit inline. Only the path
        // is kept, not the pointer, and the members follow the order row, offset, window, path,
        // value.
        separate_ = "{\"row\":" + row + ",\"offset\":" + std::to_string(offset) + "," +
                    window.substr(1, window.size() - 2) + ",\"path\":\"" +
                    std::string(paths->root().find("path")->as_string()) + "\",\"value\":" + value +
                    "}";
      } else {
        EXPECT_EQ(ok("reveal_tree_window", doc + ",\"before\":" + std::to_string(c.before) +
                                               ",\"limit\":" + std::to_string(c.limit) +
                                               ",\"detailBytes\":" + std::to_string(c.bytes) + "}"),
                  separate_)
            << node;
      }
      // The document is closed so that each pass works on its own copy.
      ok("close_document", "{\"id\":" + std::to_string(id) + "}");
    }
  }
}

TEST_F(TreeCommandsTest, RevealTreeWindowFailures) {
  open_text("[1]");
  // The document [1] has nodes 0 and 1 only, so node 2 is unknown.
  EXPECT_EQ(
      err("reveal_tree_window", R"({"id":0,"nodeId":2,"before":0,"limit":1,"detailBytes":1})"),
      "unknown node id");
  EXPECT_EQ(
      err("reveal_tree_window", R"({"id":7,"nodeId":0,"before":0,"limit":1,"detailBytes":1})"),
      "unknown document id");
  open_text("{\"a\":1}\n", "rows.jsonl");
  // Unlike get_tree_window, the combined command gives the short wording, without the Raw view
  // hint.
  EXPECT_EQ(
      err("reveal_tree_window", R"({"id":1,"nodeId":0,"before":0,"limit":1,"detailBytes":1})"),
      "document has no parsed tree");
  EXPECT_EQ(err("reveal_tree_window", R"({"id":0,"nodeId":0,"before":0,"limit":1})"),
            "invalid args `detailBytes` for command `reveal_tree_window`: command "
            "reveal_tree_window missing required key detailBytes");
}

}  // namespace
}  // namespace larkspan
