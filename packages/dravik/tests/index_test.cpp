// The tree over the node table: visible rows, windows, reveal and depth expansion.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dravik/index.h"
#include "scan_support.h"

namespace dravik {
namespace {

// ---- Tree navigation ----------------------------------------------------------------------

class TreeTest : public testing::Test {
 protected:
  const std::string text_ = "[1,[2,3]]";  // nodes: 0 [..], 1 "1", 2 [2,3], 3 "2", 4 "3"
  // Built from text_ in its initializer, so text_ must stay declared above it; members are
  // initialized in declaration order.
  DocumentIndex index_ = scan(text_);
};

// Each case pages the visible rows of one expanded set. With {0, 2} the rows are 0,1,2,3,4, so
// offset 1 limit 2 gives {1, 2}, while total stays 5 whatever the page. With {2} alone the
// collapsed root hides the expanded inner array, leaving only row 0.
TEST_F(TreeTest, WindowFollowsExpandedSet) {
  struct Case {
    ExpandedSet expanded;
    std::uint64_t offset, limit;
    std::vector<std::uint32_t> ids;
    std::uint64_t total;
  };
  const std::vector<Case> cases = {
      {{0}, 0, 100, {0, 1, 2}, 3},
      {{0, 2}, 0, 100, {0, 1, 2, 3, 4}, 5},
      {{2}, 0, 100, {0}, 1},
      {{}, 0, 100, {0}, 1},
      {{}, 1, 100, {}, 1},
      {{0, 2}, 1, 2, {1, 2}, 5},
      {{0, 2}, 5, 10, {}, 5},
      {{0, 2}, 0, 0, {}, 5},
      {{0, 1}, 0, 100, {0, 1, 2}, 3},  // an expanded scalar changes nothing
      {{0, 2, 99}, 3, UINT64_MAX, {3, 4}, 5},
  };
  // Expected ids are just the slice [offset, offset + limit) of the full row list, empty once
  // offset reaches the total or the limit is 0.
  for (const Case& c : cases) {
    const TreeWindow w = tree_window(index_.nodes, c.expanded, c.offset, c.limit);
    EXPECT_EQ(w.ids, c.ids);
    EXPECT_EQ(w.total, c.total);
  }
  // An empty node table has no root row, so the total is 0 even though the set names id 0.
  EXPECT_EQ(tree_window({}, {0}, 0, 10).total, 0u);
  EXPECT_TRUE(tree_window({}, {0}, 0, 10).ids.empty());
}

// Rows count in document order over visible nodes only: with {0, 2}, node 3 follows rows 0, 1 and
// 2, so its row is 3. The root is visible with any set, at row 0, as long as the table is not
// empty.
TEST_F(TreeTest, VisibleRowAndReveal) {
  EXPECT_EQ(visible_row_of(index_.nodes, {0, 2}, 3).row, 3u);
  EXPECT_TRUE(visible_row_of(index_.nodes, {0, 2}, 3).visible);
  EXPECT_FALSE(visible_row_of(index_.nodes, {0}, 3).visible);
  EXPECT_FALSE(visible_row_of(index_.nodes, {2}, 1).visible);
  EXPECT_TRUE(visible_row_of(index_.nodes, {}, 0).visible);
  EXPECT_EQ(visible_row_of(index_.nodes, {}, 0).row, 0u);
  EXPECT_FALSE(visible_row_of({}, {}, 0).visible);

  // Each reveal starts from an empty set and must add exactly the expected containers. Revealing
  // node 3 opens both 0 and 2, and revealing the root still puts 0 in the set.
  for (auto [id, want] :
       std::vector<std::pair<std::uint32_t, ExpandedSet>>{{3, {0, 2}}, {0, {0}}, {1, {0}}}) {
    ExpandedSet set;
    reveal_ancestors(index_.nodes, set, id);
    EXPECT_EQ(set, want) << id;
    EXPECT_TRUE(visible_row_of(index_.nodes, set, id).visible);
  }
  // Direct children only, in document order; a scalar has none.
  EXPECT_EQ(children_of(index_.nodes, 0), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(children_of(index_.nodes, 2), (std::vector<std::uint32_t>{3, 4}));
  EXPECT_TRUE(children_of(index_.nodes, 1).empty());
}

// A random document: nested arrays and objects, containers of scalars only, empty containers.
void random_value(std::mt19937& rng, int depth, std::string& out) {
  // A pick below 3 (or depth 4 reached) ends in a scalar, so containers come from picks 3 to 9.
  // The pick's parity chooses "1" or a string and also array or object.
  const unsigned pick = rng() % 10;
  if (depth >= 4 || pick < 3) {
    out += pick % 2 == 0 ? "1" : "\"s\"";
    return;
  }
  const bool object = pick % 2 == 0;
  out += object ? '{' : '[';
  // Containers of scalars (pick 3, 4) take the leap over whole subtrees.
  const bool leaves = pick < 5;
  // n can be 0, which yields the empty containers.
  const unsigned n = rng() % 6;
  for (unsigned i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    // Every member uses the key "k", so objects often hold duplicate keys.
    if (object) out.append("\"k\":");
    if (leaves) {
      out += "0";
    } else {
      random_value(rng, depth + 1, out);
    }
  }
  out += object ? '}' : ']';
}

// The literal walk: a stack of pending ids, children pushed reversed.
std::vector<std::uint32_t> stack_walk(std::span<const Node> nodes, const ExpandedSet& set) {
  // Popping the last pushed id gives pre-order, because children go in reversed and the first
  // child comes off next. An id in the set adds children only if its node is a container, so
  // expanded scalars change nothing. The root is listed even when collapsed, and an empty table
  // lists nothing.
  std::vector<std::uint32_t> rows;
  if (nodes.empty()) return rows;
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const std::uint32_t n = stack.back();
    stack.pop_back();
    rows.push_back(n);
    if (is_container(nodes[n].kind()) && set.contains(n)) {
      const std::vector<std::uint32_t> kids = children_of(nodes, n);
      stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
  }
  return rows;
}

// The walk with its leaps over subtrees against the literal one: whole lists, pages starting
// anywhere (also inside a container of scalars) and the row of every node.
TEST(TreeWalk, MatchesStackWalkOnRandomDocumentsAndSets) {
  // A fixed seed makes every failing document reproducible from its round.
  std::mt19937 rng(3);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    // Every fourth round uses one fixed document mixing keys, empty arrays and objects, and deep
    // single-child chains.
    if (round % 4 == 0) {
      text = R"({"a":[1,{"b":[],"c":[2,[3,4]]},{}],"d":{"e":{"f":[5]}},"g":[[],[[6]]]})";
    } else {
      // Random documents are wrapped in one array of 1 to 8 values built from depth 1, so the root
      // always has children.
      text = "[";
      for (unsigned i = 0, n = 1 + rng() % 8; i < n; ++i) {
        if (i > 0) text += ',';
        random_value(rng, 1, text);
      }
      text += "]";
    }
    const DocumentIndex index = scan(text);
    const auto count = static_cast<std::uint32_t>(index.nodes.size());
    // From almost nothing to almost everything expanded, scalars' ids included.
    const unsigned density = 1 + rng() % 8;
    ExpandedSet set;
    for (std::uint32_t id = 0; id < count; ++id) {
      if (rng() % 8 < density) set.insert(id);
    }
    // The stack walk is the reference; every answer of tree_window and visible_row_of is checked
    // against it.
    const std::vector<std::uint32_t> want = stack_walk(index.nodes, set);
    const TreeWindow all = tree_window(index.nodes, set, 0, UINT64_MAX);
    ASSERT_EQ(all.ids, want) << text;
    ASSERT_EQ(all.total, want.size());
    for (int page = 0; page < 8; ++page) {
      // Offsets run up to want.size() + 1 and limits include 0, so pages past the end and empty
      // pages are both tested.
      const std::uint64_t offset = rng() % (want.size() + 2);
      const std::uint64_t limit = rng() % 6;
      const TreeWindow w = tree_window(index.nodes, set, offset, limit);
      // Clamping both ends to want.size() gives the expected slice; e.g. offset 4, limit 5 over 6
      // rows expects rows 4 and 5.
      const std::size_t from = std::min<std::size_t>(offset, want.size());
      const std::size_t to = std::min<std::size_t>(offset + limit, want.size());
      ASSERT_EQ(w.ids, std::vector<std::uint32_t>(want.begin() + from, want.begin() + to))
          << text << " offset " << offset << " limit " << limit;
      ASSERT_EQ(w.total, want.size());
    }
    // A page's rows count their depths from row to row; any order of ids gives the same rows.
    std::vector<std::uint32_t> shuffled = want;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    using Ids = std::span<const std::uint32_t>;
    // Both the row order and a shuffle must give, position by position, the same row as a lone
    // tree_row for that id.
    for (const Ids ids : {Ids(want), Ids(shuffled)}) {
      const std::vector<TreeRow> rows = tree_rows(index, text, ids);
      ASSERT_EQ(rows.size(), ids.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i], tree_row(index, text, ids[i])) << text << " id " << ids[i];
      }
    }
    // A node's expected row is its position in the walk; a node missing from the walk must report
    // not visible.
    for (std::uint32_t id = 0; id < count; ++id) {
      const auto it = std::find(want.begin(), want.end(), id);
      const VisibleRow row = visible_row_of(index.nodes, set, id);
      ASSERT_EQ(row.visible, it != want.end()) << text << " id " << id;
      if (row.visible) {
        ASSERT_EQ(row.row, static_cast<std::uint64_t>(it - want.begin())) << text << " id " << id;
      }
    }
  }
}

// The set is checked against std::unordered_set after each of 200000 random operations.
TEST(ExpandedSetTest, BehavesLikeAStandardSet) {
  std::mt19937 rng(5);
  ExpandedSet set;
  std::unordered_set<std::uint32_t> model;
  // Ids of the bitset, on both sides of its bound, and the hash set's marker value itself.
  const auto random_id = [&rng]() -> std::uint32_t {
    // Case 1 gives kDenseLimit - 3 up to kDenseLimit + 2 and case 2 ids just below the largest, so
    // about 3 in 16 ids fall outside the 0 to 2999 range.
    switch (rng() % 16) {
      case 0:
        return 0xFFFFFFFFu;
      case 1:
        return ExpandedSet::kDenseLimit - 3 + rng() % 6;
      case 2:
        return 0xFFFFFFFFu - 1 - rng() % 2000;
      default:
        return rng() % 3000;
    }
  };
  for (int i = 0; i < 200000; ++i) {
    // Small id ranges so inserts, hits and erases (with probe-run shifts) all happen often.
    const std::uint32_t id = random_id();
    // insert must report a new member like model.insert().second, and erase a removal like
    // model.erase() == 1; the size must match after every step.
    switch (rng() % 3) {
      case 0:
        ASSERT_EQ(set.insert(id), model.insert(id).second);
        break;
      case 1:
        ASSERT_EQ(set.erase(id), model.erase(id) == 1);
        break;
      default:
        ASSERT_EQ(set.contains(id), model.count(id) == 1);
    }
    ASSERT_EQ(set.size(), model.size());
  }
  // Iteration must list each member once and no others.
  const std::vector<std::uint32_t> listed(set.begin(), set.end());
  EXPECT_EQ(listed.size(), model.size());  // each member once
  EXPECT_EQ(std::unordered_set<std::uint32_t>(listed.begin(), listed.end()), model);
  // A copy built in iteration order compares equal, and dropping one member breaks equality.
  ExpandedSet copy;
  for (std::uint32_t id : listed) copy.insert(id);
  EXPECT_EQ(copy, set);
  copy.erase(listed.front());
  EXPECT_NE(copy, set);
  // erase_if returns how many ids it removed, here the model's count of ids at or above 1000.
  EXPECT_EQ(erase_if(set, [](std::uint32_t id) { return id >= 1000; }),
            static_cast<std::size_t>(std::count_if(model.begin(), model.end(),
                                                   [](std::uint32_t id) { return id >= 1000; })));
  for (std::uint32_t id : set) EXPECT_LT(id, 1000u);
  // After clear, neither the largest id nor a small one may still be found, and iteration must be
  // empty.
  set.clear();
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.begin(), set.end());
  EXPECT_FALSE(set.contains(0xFFFFFFFFu));
  EXPECT_FALSE(set.contains(5));
}

// ---- Rows -----------------------------------------------------------------------------------

TEST(TreeRowTest, RootAndMembers) {
  const std::string text = "\n  {\"a\\u0041\": [true], \"z\": {\"k\": 1}, \"e\": {}}";
  const DocumentIndex index = scan(text);
  const TreeRow root = tree_row(index, text, 0);
  EXPECT_EQ(root.parent_id, std::nullopt);
  EXPECT_EQ(root.key, std::nullopt);
  EXPECT_EQ(root.array_index, std::nullopt);
  EXPECT_EQ(root.depth, 0u);
  EXPECT_EQ(root.line, 2u);
  EXPECT_EQ(root.column, 3u);
  EXPECT_EQ(root.preview, "{ 3 keys }");
  EXPECT_EQ(root.byte_start, 3u);
  EXPECT_EQ(root.byte_end, text.size());

  const TreeRow member = tree_row(index, text, 1);
  EXPECT_EQ(member.key, "aA");
  EXPECT_EQ(member.parent_id, 0u);
  EXPECT_EQ(member.preview, "[ 1 item ]");
  EXPECT_EQ(member.value_type, NodeKind::array);
  const TreeRow element = tree_row(index, text, 2);
  EXPECT_EQ(element.array_index, 0u);
  EXPECT_EQ(element.key, std::nullopt);
  EXPECT_EQ(element.preview, "true");
  EXPECT_EQ(element.depth, 2u);
  // Container previews give the member count, with "key"/"item" singular only for one.
  EXPECT_EQ(tree_row(index, text, 3).preview, "{ 1 key }");
  EXPECT_EQ(tree_row(index, text, 5).preview, "{ 0 keys }");
  EXPECT_EQ(tree_row(scan("[]"), "[]", 0).preview, "[ 0 items ]");
  // Node 2 sits on the second line, like the root, since the text has a single newline.
  EXPECT_EQ(line_of_node(index, 2), 2u);
}

// Concatenation by append: g++ 12 warns falsely (-Wrestrict) on literal + std::string.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// A count of 0 or less gives an empty string.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.append(piece);
  return out;
}

// A scalar preview keeps the token as written (no number reformatting, escapes left raw). Past 200
// characters it keeps the first 200, opening quote included, and adds an ellipsis. A 199-letter
// string is 201 characters with quotes, so it is cut; a 198-letter one is exactly 200 and stays
// whole.
TEST(TreeRowTest, ScalarPreviews) {
  const std::string_view ellipsis = "\u2026";
  struct Case {
    std::string value;
    std::string preview;
  };
  const std::vector<Case> cases = {
      {"1.50e3", "1.50e3"},
      {"\"a\\nb\"", "\"a\\nb\""},
      {join({"\"", repeat("x", 300), "\""}), join({"\"", repeat("x", 199), ellipsis})},
      {join({"\"", repeat("x", 199), "\""}), join({"\"", repeat("x", 199), ellipsis})},
      {join({"\"", repeat("x", 198), "\""}), join({"\"", repeat("x", 198), "\""})},
      // Cut by characters: 250 two-byte letters keep 199 of them after the quote.
      {join({"\"", repeat("\xC3\xA9", 250), "\""}),
       join({"\"", repeat("\xC3\xA9", 199), ellipsis})},
      {"\"\xFF\xFE\"", "\xEF\xBF\xBD"},
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD"},  // an encoded surrogate is not valid UTF-8
  };
  for (const Case& c : cases) {
    // Wrapping each value in an array makes the value node 1.
    const std::string text = join({"[", c.value, "]"});
    EXPECT_EQ(tree_row(scan(text), text, 1).preview, c.preview) << c.value;
  }
  // C3 followed by 28 is not a valid sequence, so the shown key becomes U+FFFD.
  const std::string bad_key = "{\"\xC3\x28\":1}";
  EXPECT_EQ(tree_row(scan(bad_key), bad_key, 1).key, "\xEF\xBF\xBD");
}

// Ids: 0 root, 1 the array, 2 to 4 its numbers, 5 the string holding the byte FF. Raw text keeps
// the source slice with its newline. Any node whose slice holds invalid UTF-8, the root included,
// gives U+FFFD instead.
TEST(NodeRawText, WholeSourceOrReplacement) {
  const std::string text = "{\"a\": [1, 2,\n 3], \"b\": \"\xFF\"}";
  const DocumentIndex index = scan(text);
  EXPECT_EQ(node_raw_text(index.nodes, text, 1), "[1, 2,\n 3]");
  EXPECT_EQ(node_raw_text(index.nodes, text, 0), "\xEF\xBF\xBD");  // holds the bad byte
  const std::string clean = "{\"a\": {\"b\": \"\xC3\xA9\"}}";
  EXPECT_EQ(node_raw_text(scan(clean).nodes, clean, 0), clean);
  EXPECT_EQ(node_raw_text(index.nodes, text, 5), "\xEF\xBF\xBD");
}

// White space between tokens goes (CR LF, tabs, indentation); inside strings every byte stays,
// escapes and the escaped quote included.
TEST(WithoutWhiteSpace, TokensStayByteForByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"42", "42"},
      {" -1.50E+02 ", "-1.50E+02"},
      {"[ ]", "[]"},
      {"{\r\n\t\"a b\" :\t[ 1 ,\n  true, null ]\r\n}", "{\"a b\":[1,true,null]}"},
      {R"([ "x \" y" , "\\" , "\\\"" , "\\\\" ])", R"(["x \" y","\\","\\\"","\\\\"])"},
      {R"({ "\u00e9\/" : "  \t  " })", R"({"\u00e9\/":"  \t  "})"},
      {"[\"\xC3\xA9 \xE2\x80\xA8\", 1e5]", "[\"\xC3\xA9 \xE2\x80\xA8\",1e5]"},
      // The scanner's lenient escapes: a backslash and any one byte.
      {"[ \"\\q \\\n\" ]", "[\"\\q \\\n\"]"},
  };
  for (const auto& [source, want] : cases) {
    std::string out = "head:";
    append_without_white_space(out, source);
    EXPECT_EQ(out, "head:" + want) << source;
  }
}

// The pretty form of random documents comes back to the compact text it was written from, and
// every node's text comes out as one line that scans to a node of the same kind.
TEST(WithoutWhiteSpace, PrettyDocumentsComeBackCompact) {
  std::mt19937 rng(23);
  for (int round = 0; round < 200; ++round) {
    std::string compact;
    random_value(rng, 0, compact);
    std::string pretty;
    for (const char c : compact) {
      pretty += c;
      if (c == ',' || c == '[' || c == '{' || c == ':') pretty += rng() % 2 ? "\n  " : " \t";
    }
    std::string out;
    append_without_white_space(out, pretty);
    EXPECT_EQ(out, compact);
    const DocumentIndex index = scan(pretty);
    for (const Node& node : index.nodes) {
      std::string line;
      append_without_white_space(
          line, std::string_view(pretty).substr(node.start, node.end - node.start));
      // Each node's slice, made compact, must hold no white space at all and must scan back to the
      // same kind at node 0.
      EXPECT_EQ(line.find_first_of(" \t\r\n"), std::string::npos) << line;
      const DocumentIndex one = scan(line);
      ASSERT_FALSE(one.nodes.empty());
      EXPECT_EQ(one.nodes[0].kind(), node.kind()) << line;
    }
  }
}

// ---- Paths and pointers ------------------------------------------------------------------

TEST(NodePathsTest, PathAndPointerSteps) {
  // A path step uses the dot form for keys like _x1 or A, and brackets with single quotes
  // otherwise: a leading digit, a dash, a space, non-ASCII, an empty key. In brackets a quote or
  // backslash gets a backslash. Pointer steps are the decoded key with ~ written ~0 and / written
  // ~1.
  struct Case {
    std::string key_token;  // as written in the document
    std::string path_step;
    std::string pointer_step;
  };
  const std::vector<Case> cases = {
      {R"("_x1")", "._x1", "/_x1"},
      {R"("A")", ".A", "/A"},
      {R"("\u0041")", ".A", "/A"},
      {R"("1a")", "['1a']", "/1a"},
      {R"("a-b")", "['a-b']", "/a-b"},
      {"\"\xC3\xA9\"", "['\xC3\xA9']", "/\xC3\xA9"},
      {R"("")", "['']", "/"},
      {R"("b c")", "['b c']", "/b c"},
      {R"("x/y~")", "['x/y~']", "/x~1y~0"},
      {R"("it's")", R"(['it\'s'])", "/it's"},
      {R"("back\\slash")", R"(['back\\slash'])", R"(/back\slash)"},
  };
  // Each pointer must resolve back to node 1, the member's value.
  for (const Case& c : cases) {
    const std::string text = "{" + c.key_token + ":0}";
    const DocumentIndex index = scan(text);
    const NodePaths paths = node_paths(index.nodes, text, 1);
    EXPECT_EQ(paths.path, "$" + c.path_step) << c.key_token;
    EXPECT_EQ(paths.pointer, c.pointer_step) << c.key_token;
    EXPECT_EQ(node_by_pointer(index.nodes, text, paths.pointer), 1u) << c.key_token;
  }
  // Ids: 0 root, 1 the array, 2 0, 3 1, 4 the inner object, 5 null. The root's path is $ and its
  // pointer is empty.
  const std::string text = R"({"a":[0,1,{"b c":null}]})";
  const DocumentIndex index = scan(text);
  const NodePaths deep = node_paths(index.nodes, text, 5);
  EXPECT_EQ(deep.path, "$.a[2]['b c']");
  EXPECT_EQ(deep.pointer, "/a/2/b c");
  EXPECT_EQ(node_paths(index.nodes, text, 0).path, "$");
  EXPECT_EQ(node_paths(index.nodes, text, 0).pointer, "");
}

// Keys are cut like previews in rows and in shown paths, and stay whole in the paths to copy.
TEST(NodePathsTest, LongKeysAreCutForDisplay) {
  const std::string_view ellipsis = "\u2026";
  const std::string euro = "\xE2\x82\xAC";  // three bytes, one character
  struct Case {
    std::string name;
    std::string token;  // the key as written
    std::string whole;  // decoded
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"short", "\"k\"", "k", "k"},
      {"at the cut", join({"\"", repeat("k", 200), "\""}), repeat("k", 200), repeat("k", 200)},
      {"one past the cut", join({"\"", repeat("k", 201), "\""}), repeat("k", 201),
       join({repeat("k", 200), ellipsis})},
      {"long", join({"\"", repeat("k", 100000), "\""}), repeat("k", 100000),
       join({repeat("k", 200), ellipsis})},
      // Counted in characters: the 200th is a three-byte one and is kept whole.
      {"multi-byte at the cut", join({"\"", repeat("k", 199), repeat(euro, 3), "\""}),
       join({repeat("k", 199), repeat(euro, 3)}), join({repeat("k", 199), euro, ellipsis})},
      // Cut after decoding: 300 escapes give 300 letters.
      {"escaped", join({"\"", repeat("\\u0041", 300), "\""}), repeat("A", 300),
       join({repeat("A", 200), ellipsis})},
  };
  for (const Case& c : cases) {
    const std::string text = join({"{", c.token, ":[0]}"});
    const DocumentIndex index = scan(text);
    EXPECT_EQ(tree_row(index, text, 1).key, c.shown) << c.name;
    // The step's form follows the whole key: the euro sign takes the bracket form.
    const bool dot = c.name != "multi-byte at the cut";
    const auto step = [&](const std::string& key) {
      return dot ? join({".", key}) : join({"['", key, "']"});
    };
    const NodePaths shown = node_paths(index.nodes, text, 2, KeyForm::shown);
    EXPECT_EQ(shown.path, join({"$", step(c.shown), "[0]"})) << c.name;
    EXPECT_EQ(shown.pointer, join({"/", c.shown, "/0"})) << c.name;
    const NodePaths whole = node_paths(index.nodes, text, 2);
    EXPECT_EQ(whole.path, join({"$", step(c.whole), "[0]"})) << c.name;
    EXPECT_EQ(whole.pointer, join({"/", c.whole, "/0"})) << c.name;
    EXPECT_EQ(node_by_pointer(index.nodes, text, whole.pointer), 2u) << c.name;
    // Cutting the whole pointer afterwards must match the pointer built from shown keys.
    EXPECT_EQ(shown_pointer(whole.pointer), shown.pointer) << c.name;
  }
}

// shown_pointer cuts each token on its own to 200 characters and counts ~0 or ~1 as one, so an
// escape is never split. An empty text, $ and a bare / pass through.
TEST(NodePathsTest, ShownPointerCutsEachTokenUnescaped) {
  const std::string_view ellipsis = "\u2026";
  struct Case {
    std::string pointer;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"$", "$"},
      {"/", "/"},
      {"/a/0/b c", "/a/0/b c"},
      {join({"/", repeat("x", 300), "/", repeat("y", 200)}),
       join({"/", repeat("x", 200), ellipsis, "/", repeat("y", 200)})},
      // "~0" is one character: 300 of them keep 200, and no escape is split.
      {join({"/", repeat("~0", 300), "/1"}), join({"/", repeat("~0", 200), ellipsis, "/1"})},
      {join({"/", repeat("~1", 201)}), join({"/", repeat("~1", 200), ellipsis})},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_pointer(c.pointer), c.shown) << c.pointer;
}

// Array tokens accept a leading + and leading zeros ("/00" is element 0, the number 10). Tokens
// like -, -0, 0x, a bare +, an empty token or a number too large to hold give nothing, and so does
// stepping into a scalar. Text before the first / is skipped, so "abc" names the root.
TEST(NodeByPointerTest, ResolvesOrGivesNothing) {
  const std::string array = "[10,[20,21]]";
  const DocumentIndex a = scan(array);
  const std::string object = R"({"a/b":1,"a~":2,"~1":3,"k":4,"k":5,"":6})";
  const DocumentIndex o = scan(object);
  struct Case {
    const DocumentIndex* index;
    const std::string* text;
    std::string pointer;
    std::optional<std::uint32_t> want;
  };
  // Ids of the object text: 0 the root, then 1 to 6 for the values in order.
  const std::vector<Case> cases = {
      {&a, &array, "", 0},
      {&a, &array, "/0", 1},
      {&a, &array, "/+0", 1},
      {&a, &array, "/00", 1},
      {&a, &array, "/1/1", 4},
      {&a, &array, "/2", std::nullopt},
      {&a, &array, "/-", std::nullopt},
      {&a, &array, "/-0", std::nullopt},
      {&a, &array, "/0x", std::nullopt},
      {&a, &array, "/", std::nullopt},
      {&a, &array, "/+", std::nullopt},
      {&a, &array, "/99999999999999999999", std::nullopt},
      {&a, &array, "/0/0", std::nullopt},  // scalar
      {&a, &array, "abc", 0},              // first piece skipped
      {&o, &object, "/a~1b", 1},
      {&o, &object, "/a~0", 2},
      {&o, &object, "/~01", 3},
      {&o, &object, "/k", 4},
      {&o, &object, "/", 6},
      {&o, &object, "/x", std::nullopt},
      {&o, &object, "/0", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_by_pointer(c.index->nodes, *c.text, c.pointer), c.want) << c.pointer;
  }
  EXPECT_EQ(node_by_pointer({}, "", ""), std::nullopt);
  EXPECT_EQ(node_by_pointer(scan("{}").nodes, "{}", "/a"), std::nullopt);

  // A later duplicate's own pointer leads to the first member.
  EXPECT_EQ(node_by_pointer(o.nodes, object, node_paths(o.nodes, object, 5).pointer), 4u);
  const std::string bad = "{\"\xFF\":1,\"\\\\\":2}";
  const DocumentIndex b = scan(bad);
  EXPECT_EQ(node_by_pointer(b.nodes, bad, "/\xEF\xBF\xBD"), 1u);
  EXPECT_EQ(node_by_pointer(b.nodes, bad, "/\xFF"), std::nullopt);
  EXPECT_EQ(node_by_pointer(b.nodes, bad, "/\\"), 2u);
}

// ---- Decoding -------------------------------------------------------------------------------

TEST(DecodeStringToken, EscapesAndLeniency) {
  struct Case {
    std::string token;
    std::string decoded;
  };
  const std::vector<Case> cases = {
      {R"("plain")", "plain"},
      {R"(plain)", "plain"},
      {"\"", "\""},
      {R"("")", ""},
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ude00")", ""},
      {R"("\ud83dx")", "x"},
      {R"("\ud83d\u0041")", "A"},
      {R"("\ud83d\n")", "\n"},
      {R"("\ud83d\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\q")", "\\q"},
      {"\"\\\xC3\xA9\"", "\\\xC3\xA9"},
      {R"("\u12G4")", "4"},
      {R"("\u12")", ""},
      {"\"\\u1\xC3\xA9z\"", "z"},  // the offending character is dropped whole
      {R"("a\")", "a\\"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0000")", std::string(1, '\0')},
      {"\"\xFF\\n\"", "\xEF\xBF\xBD"},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_string_token(c.token), c.decoded) << c.token;

  std::size_t pos = 0;
  EXPECT_EQ(read_hex4("00aF", pos), 0x00AF);
  EXPECT_EQ(pos, 4u);
  pos = 0;
  EXPECT_EQ(read_hex4("1x23", pos), std::nullopt);
  EXPECT_EQ(pos, 2u);
}

// Overlong forms (C0 AF, E0 80 AF), encoded surrogates, code points above U+10FFFF, an F5 lead
// byte, stray continuation bytes and truncated sequences are all rejected. F4 8F BF BF, the
// largest code point, is accepted.
TEST(Utf8Helpers, ValidationAndCutting) {
  for (const char* ok :
       {"", "abc", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(is_valid_utf8(ok)) << ok;
  }
  for (const char* bad : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF5\x80\x80\x80", "\xC3", "abcdefgh\xE2\x82"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(std::string(bad));
  }
  // cut_to_chars counts characters, not bytes, and adds the ellipsis only when something was cut;
  // exactly n characters come back unchanged.
  EXPECT_EQ(cut_to_chars("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9\u2026");
  EXPECT_EQ(cut_to_chars("abc", 3), "abc");
  EXPECT_EQ(display_text("\xFF", 5), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace dravik
