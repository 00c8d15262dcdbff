// The structural diff: a table of value pairs and their entries, and random pairs of documents
// against a plain model of the walk.
#include "dravik/diff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "json/value.h"
#include "json/writer.h"

namespace dravik {
namespace {

using ::testing::ElementsAre;

// Both documents and their texts stay alive for the test's lifetime.
struct Pair {
  // The texts are declared before the documents, so brace initialisation in read_pair moves the
  // arguments into them first; the parses then read these members, not the moved-from arguments.
  std::string left_text;
  std::string right_text;
  json::Document left;
  json::Document right;
};

// A failed parse is recorded as a test failure but still returns a Pair, with that side left a
// default Document, so the caller's diff runs on whatever was read.
Pair read_pair(std::string left, std::string right) {
  Pair p{std::move(left), std::move(right), {}, {}};
  auto l = json::read(p.left_text);
  auto r = json::read(p.right_text);
  EXPECT_TRUE(l.ok()) << (l.ok() ? "" : l.error());
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  if (l.ok()) p.left = std::move(l).value();
  if (r.ok()) p.right = std::move(r).value();
  return p;
}

// One entry in a compact, readable form: kind path left_pointer>right_pointer left|right.
std::string describe(const DiffEntry& e) {
  // For a changed member /b/x holding 1 then 2, this builds "changed /b/x L/b/x>R/b/x 1|2"; a
  // missing pointer or value prints as "-", so an added member reads "added /c ->R/c -|true".
  std::string s(diff_kind_name(e.kind));
  s += " " + e.path + " ";
  s += e.left_pointer ? "L" + *e.left_pointer : "-";
  s += ">";
  s += e.right_pointer ? "R" + *e.right_pointer : "-";
  s += " ";
  s += e.left.value_or("-") + "|" + e.right.value_or("-");
  return s;
}

std::vector<std::string> describe_all(const DiffResult& result) {
  std::vector<std::string> out;
  for (const DiffEntry& e : result.entries) {
    out.push_back(describe(e));
    // Every entry in these tests must leave both line fields unset, since diff_documents is given
    // only the two values.
    EXPECT_FALSE(e.left_line.has_value());
    EXPECT_FALSE(e.right_line.has_value());
  }
  return out;
}

// One row of the table: two document texts, the array pairing, and the expected entries in
// describe form and in order; PrintTo makes gtest print only the row's name.
struct DiffCase {
  std::string name;
  std::string left;
  std::string right;
  ArrayMode mode;
  std::vector<std::string> entries;
  friend void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }
};

class DiffCaseTest : public ::testing::TestWithParam<DiffCase> {};

// Each row must give exactly its listed entries, in order, and no row reaches the entry limit.
TEST_P(DiffCaseTest, Entries) {
  const DiffCase& c = GetParam();
  Pair p = read_pair(c.left, c.right);
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), c.mode);
  EXPECT_EQ(describe_all(result), c.entries);
  EXPECT_FALSE(result.truncated);
}

// In the ByKey row, left id 1 pairs with right index 1, so the path follows the left (/0/v) while
// the right pointer reads R/1/v; id 2 is removed and id 4 added. The last argument names each test
// after its row.
INSTANTIATE_TEST_SUITE_P(
    Diff, DiffCaseTest,
    ::testing::ValuesIn(std::vector<DiffCase>{
        {"Equal",
         R"({"a":[1,{"b":null}],"c":"x"})",
         R"({"a":[1,{"b":null}],"c":"x"})",
         ArrayMode::by_index(),
         {}},
        {"ScalarRoots", "1", "2", ArrayMode::by_index(), {"changed $ L>R 1|2"}},
        {"KindChangeAtRoot",
         R"({"a":1,"b":2})",
         "[1,2,3]",
         ArrayMode::by_index(),
         {"changed $ L>R { 2 keys }|[ 3 items ]"}},
        {"OneMemberSummaryIsPlural",
         R"({"a":{"x":1}})",
         R"({"a":[7]})",
         ArrayMode::by_index(),
         {"changed /a L/a>R/a { 1 keys }|[ 1 items ]"}},
        {"MemberOrder",
         R"({"a":1,"b":{"x":1},"d":0})",
         R"({"b":{"x":2},"c":true,"a":1})",
         ArrayMode::by_index(),
         {"changed /b/x L/b/x>R/b/x 1|2", "removed /d L/d>- 0|-", "added /c ->R/c -|true"}},
        {"EscapedMemberNames",
         R"({"a/b":1,"c~":1})",
         R"({"a/b":2})",
         ArrayMode::by_index(),
         {"changed /a~1b L/a~1b>R/a~1b 1|2", "removed /c~0 L/c~0>- 1|-"}},
        {"NumbersCompareAsText",
         "[1.0,null,1,1e2,-0]",
         R"([1,false,"1",100,0])",
         ArrayMode::by_index(),
         {"changed /0 L/0>R/0 1.0|1", "changed /1 L/1>R/1 null|false", "changed /2 L/2>R/2 1|\"1\"",
          "changed /3 L/3>R/3 1e2|100"}},
        {"ByIndexLongerRight",
         "[1,2,3]",
         "[1,2,3,4,[5]]",
         ArrayMode::by_index(),
         {"added /3 ->R/3 -|4", "added /4 ->R/4 -|[ 1 items ]"}},
        {"ByIndexLongerLeft", "[1,2]", "[1]", ArrayMode::by_index(), {"removed /1 L/1>- 2|-"}},
        {"ByKey",
         R"([{"id":1,"v":"a"},{"id":2},{"id":3}])",
         R"([{"id":3},{"id":1,"v":"b"},{"id":4}])",
         ArrayMode::by_key("id"),
         {"changed /0/v L/0/v>R/1/v \"a\"|\"b\"", "removed /1 L/1>- { 1 keys }|-",
          "added /2 ->R/2 -|{ 1 keys }"}},
        // By key, elements without the key pair in order: where no element of either side has
        // it, the arrays compare by position.
        {"ByKeyKeylessArraysByPosition",
         "[1,2,[3]]",
         "[1,5,[3],4]",
         ArrayMode::by_key("id"),
         {"changed /1 L/1>R/1 2|5", "added /3 ->R/3 -|4"}},
        {"ByKeyNestedKeylessArraysEqual",
         R"([{"unified":"1F600","short_names":["grinning","smile"]},
             {"unified":"1F601","short_names":["grin"]}])",
         R"([{"unified":"1F601","short_names":["grin"]},
             {"unified":"1F600","short_names":["grinning","smile"]}])",
         ArrayMode::by_key("unified"),
         {}},
        {"ByKeyNestedKeylessArrayChanged",
         R"([{"unified":"1F600","short_names":["grinning","smile"]}])",
         R"([{"unified":"1F600","short_names":["grinning","happy","smiley"]},
             {"unified":"1F602","short_names":["joy"]}])",
         ArrayMode::by_key("unified"),
         {"changed /0/short_names/1 L/0/short_names/1>R/0/short_names/1 \"smile\"|\"happy\"",
          "added /0/short_names/2 ->R/0/short_names/2 -|\"smiley\"",
          "added /1 ->R/1 -|{ 2 keys }"}},
        {"ByKeyKeylessObjectsByPosition",
         R"([{"n":1},{"n":2}])",
         R"([{"n":1},{"n":3}])",
         ArrayMode::by_key("id"),
         {"changed /1/n L/1/n>R/1/n 2|3"}},
        // Keyed and keyless elements mixed: the keyless ones pair among themselves in order,
        // wherever they stand.
        {"ByKeyMixedPairsKeylessInOrder",
         R"([{"id":1},2,{"x":1}])",
         R"([{"x":1},{"id":1},2])",
         ArrayMode::by_key("id"),
         {"changed /1 L/1>R/0 2|{ 1 keys }", "changed /2 L/2>R/2 { 1 keys }|2"}},
        {"ByKeyKeyOnOneSideOnly",
         "[1,2]",
         R"([1,{"id":2}])",
         ArrayMode::by_key("id"),
         {"removed /1 L/1>- 2|-", "added /1 ->R/1 -|{ 1 keys }"}},
        {"ByKeyItselfWithKeylessElements",
         R"({"a":[{"id":1,"t":["p","q"]},{"name":"no id"}],"b":[{"id":1},"x",2]})",
         R"({"a":[{"id":1,"t":["p","q"]},{"name":"no id"}],"b":[{"id":1},"x",2]})",
         ArrayMode::by_key("id"),
         {}},
        // Equal key texts pair in their order of appearance; the extra right one is added.
        {"ByKeyDuplicatesPairInOrder",
         R"([{"id":1,"n":0}])",
         R"([{"id":1,"n":1},{"id":1,"n":0}])",
         ArrayMode::by_key("id"),
         {"changed /0/n L/0/n>R/0/n 0|1", "added /1 ->R/1 -|{ 2 keys }"}},
        {"ByKeyDuplicatesItself",
         R"([{"id":1,"n":0},{"id":1,"n":1},{"id":2},{"id":1,"n":2}])",
         R"([{"id":1,"n":0},{"id":1,"n":1},{"id":2},{"id":1,"n":2}])",
         ArrayMode::by_key("id"),
         {}},
        {"ByKeyNumberPairsWithString",
         R"([{"id":1,"n":0}])",
         R"([{"id":"1","n":0}])",
         ArrayMode::by_key("id"),
         {"changed /0/id L/0/id>R/0/id 1|\"1\""}},
        {"ByKeyMoreLeftDuplicatesThanRight",
         R"([{"id":1,"n":0},{"id":1,"n":1}])",
         R"([{"id":1,"n":1}])",
         ArrayMode::by_key("id"),
         {"changed /0/n L/0/n>R/0/n 0|1", "removed /1 L/1>- { 2 keys }|-"}},
        {"ByKeyContainerKeyUsesJsonText",
         R"([{"id":{"k":[]}}])",
         R"([{"id":{"k":[]}},{"id":{"k":{}}}])",
         ArrayMode::by_key("id"),
         {"added /1 ->R/1 -|{ 1 keys }"}},
        {"StringSummaryEscapes",
         R"(["a\"\\\/\u0001\t\u00e9"])",
         "[0]",
         ArrayMode::by_index(),
         {"changed /0 L/0>R/0 \"a\\\"\\\\/\\u0001\\t\u00e9\"|0"}},
    }),
    [](const auto& info) { return info.param.name; });

// The summary keeps 140 characters, counting the opening quote: a quote and 139 x's on the left,
// and a quote, é and 138 x's on the right, so the cut counts characters, not bytes, before the
// ellipsis.
TEST(DiffSummaryTest, LongStringCutAfter140Characters) {
  const std::string long_string(200, 'x');
  Pair p = read_pair("[\"" + long_string + "\"]", "[\"\u00e9" + long_string + "\"]");
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  ASSERT_EQ(result.entries.size(), 1u);
  EXPECT_EQ(*result.entries[0].left, "\"" + std::string(139, 'x') + "\u2026");
  EXPECT_EQ(*result.entries[0].right, "\"\u00e9" + std::string(138, 'x') + "\u2026");
}

// 138 characters plus two quotes make exactly 140, so nothing is cut and no ellipsis is added:
// with the test above, this shows the limit is inclusive.
TEST(DiffSummaryTest, ExactlyFittingTextStaysWhole) {
  const std::string s(138, 'y');  // 140 characters with its quotes
  Pair p = read_pair("\"" + s + "\"", "0");
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  ASSERT_EQ(result.entries.size(), 1u);
  EXPECT_EQ(*result.entries[0].left, "\"" + s + "\"");
}

// numbers(3, 1) gives "[1,2,3]"; two lists with offsets 0 and 1 differ at every index, so each
// element yields one changed entry.
std::string numbers(std::size_t count, int offset) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += std::to_string(static_cast<int>(i) + offset);
  }
  return text + "]";
}

// With 25000 differences, the last kept path /19999 shows that the limit is 20000 entries, and the
// summary counts only the entries kept, not all 25000.
TEST(DiffLimitTest, StopsAtTheLimitAndSaysSo) {
  Pair p = read_pair(numbers(25000, 0), numbers(25000, 1));
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  EXPECT_EQ(result.entries.size(), kDiffEntryLimit);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(result.summary.changed, kDiffEntryLimit);
  EXPECT_EQ(result.summary.added + result.summary.removed, 0u);
  EXPECT_EQ(result.entries.back().path, "/19999");
}

// Exactly 20000 differences fill the limit with nothing left to visit, so truncated stays false:
// it reports work left undone, not that the limit was reached.
TEST(DiffLimitTest, ExactlyTheLimitWithNothingLeftIsNotTruncated) {
  Pair p = read_pair(numbers(20000, 0), numbers(20000, 1));
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  EXPECT_EQ(result.entries.size(), kDiffEntryLimit);
  EXPECT_FALSE(result.truncated);
}

TEST(DiffLimitTest, RightPassChecksTheLimitBeforeEveryMember) {
  // The 20000th entry comes from the last left member; the right pass still has a member to
  // look at (one that exists on both sides), so the walk reports that it stopped.
  Pair p = read_pair(R"({"a":)" + numbers(20000, 0) + "}", R"({"a":)" + numbers(20000, 1) + "}");
  // Unlike the bare arrays above, which end untruncated at the same count, the wrapped arrays
  // leave the object's right pass with member "a" still to check.
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  EXPECT_EQ(result.entries.size(), kDiffEntryLimit);
  EXPECT_TRUE(result.truncated);
}

// Left ids 0 to 14999 and right ids 100000 to 114999 never match, so every left element is removed
// (15000 entries) before any right one is added, and only 5000 additions fit under the limit.
TEST(DiffLimitTest, ByKeyCountsAddUp) {
  std::string left = "[", right = "[";
  for (int i = 0; i < 15000; ++i) {
    if (i) left += ',', right += ',';
    left += R"({"id":)" + std::to_string(i) + "}";
    right += R"({"id":)" + std::to_string(i + 100000) + "}";
  }
  Pair p = read_pair(left + "]", right + "]");
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_key("id"));
  EXPECT_EQ(result.entries.size(), kDiffEntryLimit);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(result.summary.removed, 15000u);
  EXPECT_EQ(result.summary.added, 5000u);
}

// Right holds the same 100 names in reverse order, with only k99 raised from 99 to 100 (the i == 0
// step), plus "extra"; pairing by name must ignore the order and report just these two entries.
TEST(DiffObjectsTest, LargeObjectsPairByName) {
  std::string left = "{", right = "{";
  for (int i = 0; i < 100; ++i) {
    if (i) left += ',', right += ',';
    left += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    right += "\"k" + std::to_string(99 - i) + "\":" + std::to_string(99 - i + (i == 0 ? 1 : 0));
  }
  right += R"(,"extra":1)";
  Pair p = read_pair(left + "}", right + "}");
  const DiffResult result = diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index());
  EXPECT_THAT(describe_all(result),
              ElementsAre("changed /k99 L/k99>R/k99 99|100", "added /extra ->R/extra -|1"));
}

// Random documents in pairs that mostly agree: members and elements present on one side only,
// arrays reordered, scalars changed, now and then a value replaced whole. Array elements are
// often objects with an "id" (numbers, strings, repeated), often without one, or scalars.
class PairMaker {
 public:
  explicit PairMaker(std::uint32_t seed) : rng_(seed) {}

  // One time in twelve, the two sides are drawn independently; from depth 4 on, only scalars are
  // drawn; and a scalar changes on the right one time in five.
  std::pair<std::string, std::string> pair(int depth = 0) {
    if (roll(12) == 0) return {value(depth), value(depth)};
    switch (depth >= 4 ? 0 : roll(3)) {
      case 0: {
        const std::string a = scalar();
        return {a, roll(5) == 0 ? scalar() : a};
      }
      case 1:
        return array_pair(depth);
      default:
        return object_pair(depth);
    }
  }

  // One side of a freshly drawn pair, for tests that need a single document.
  std::string value(int depth = 0) { return pair(depth).first; }

 private:
  // Output of the generator modulo n, giving 0 to n - 1; every call passes a positive n.
  unsigned roll(unsigned n) { return static_cast<unsigned>(rng_() % n); }

  // "1", "1.0" and "\"1\"" are distinct values whose texts look alike, and "a/b~" exercises
  // pointer escaping.
  std::string scalar() {
    static const char* const kScalars[] = {"0",     "1",     "1.0",        "-2",
                                           "\"1\"", "\"x\"", "\"a/b~\"",   "true",
                                           "false", "null",  "\"\\u0078\""};
    return kScalars[roll(std::size(kScalars))];
  }

  // Two times in three, an element is any pair one level deeper; otherwise it is a record that
  // gets an "id" three times in four. The ids 1 and "1" share a key text, and one time in eight
  // the right side keeps the object without the id.
  std::pair<std::string, std::string> element_pair(int depth) {
    if (roll(3) != 0) return pair(depth + 1);
    // A record: with an id most of the time, the rest of it drawn as a pair.
    static const char* const kIds[] = {"1", "2", "\"1\"", "\"a\"", "{\"k\":[]}"};
    auto [a, b] = object_pair(depth + 1);
    if (roll(4) == 0) return {a, b};
    const std::string id = std::string("\"id\":") + kIds[roll(std::size(kIds))];
    const auto with_id = [&id](const std::string& object) {
      return object == "{}" ? "{" + id + "}" : "{" + id + "," + object.substr(1);
    };
    return {with_id(a), roll(8) == 0 ? b : with_id(b)};
  }

  // Up to five elements; side 0 drops an element from the left only and side 1 from the right
  // only, each one time in eight, and one time in four the right array is reversed, which by-index
  // and by-key pairing treat differently.
  std::pair<std::string, std::string> array_pair(int depth) {
    std::vector<std::string> left, right;
    for (unsigned i = roll(6); i > 0; --i) {
      auto [a, b] = element_pair(depth);
      const unsigned side = roll(8);
      if (side != 0) left.push_back(std::move(a));
      if (side != 1) right.push_back(std::move(b));
    }
    if (roll(4) == 0) std::reverse(right.begin(), right.end());
    return {joined('[', left, ']'), joined('[', right, ']')};
  }

  // Names come from a set of six, so an object can repeat a name; write_string quotes each name,
  // and the "/" and "~" names exercise pointer escapes.
  std::pair<std::string, std::string> object_pair(int depth) {
    static const char* const kNames[] = {"a", "b", "id", "c/d", "e~f", "\u00e9"};
    std::vector<std::string> left, right;
    for (unsigned i = roll(5); i > 0; --i) {
      std::string name;
      json::write_string(name, kNames[roll(std::size(kNames))]);
      name += ":";
      auto [a, b] = pair(depth + 1);
      const unsigned side = roll(8);
      if (side != 0) left.push_back(name + a);
      if (side != 1) right.push_back(name + b);
    }
    return {joined('{', left, '}'), joined('{', right, '}')};
  }

  // Items are joined with commas between the brackets; an empty list gives "[]" or "{}".
  static std::string joined(char open, const std::vector<std::string>& items, char close) {
    std::string out(1, open);
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + close;
  }

  // A fixed seed makes every run draw the same documents.
  std::mt19937 rng_;
};

// The walk written plainly: quadratic lookups, pairing by key as a search for the first right
// element not yet taken whose key text (or lack of one) is the same. Entries read
// "kind left_pointer right_pointer".
class ModelDiff {
 public:
  // No key means arrays pair by index; a key means by-key pairing.
  explicit ModelDiff(std::optional<std::string> key) : key_(std::move(key)) {}

  // Starts both pointers empty, the root's pointer, and collects entries in pre-order.
  std::vector<std::string> run(const json::Value& left, const json::Value& right) {
    compare(left, right, "", "");
    return std::move(out_);
  }

 private:
  // "~" becomes "~0" and "/" becomes "~1", so "c~" gives "c~0" and "a/b" gives "a~1b".
  static std::string escaped(std::string_view name) {
    std::string out;
    for (const char c : name) out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return out;
  }

  // A linear scan that returns the first member with the name, so the earliest of repeated names
  // wins.
  static std::optional<json::Value> member(const json::Value& object, std::string_view name) {
    for (std::size_t i = 0; i < object.size(); ++i) {
      if (object.key_at(i) == name) return object.value_at(i);
    }
    return std::nullopt;
  }

  // Reads *key_, so it is called only in by-key mode. Keyless elements give nullopt, and nullopt
  // equals nullopt, so they pair among themselves in order; a string gives its decoded text and
  // any other value its compact JSON, so 1 and "1" both give "1".
  std::optional<std::string> key_text(const json::Value& element) const {
    if (!element.is_object()) return std::nullopt;
    const std::optional<json::Value> m = member(element, *key_);
    if (!m) return std::nullopt;
    return m->is_string() ? std::string(m->as_string()) : json::to_compact(*m);
  }

  // Numbers compare by source text, so 1.0 and 1 differ, as do 1e2 and 100. Neither side is ever a
  // container here, so the default branch only sees null against null.
  static bool same_scalar(const json::Value& a, const json::Value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
      case json::Kind::number:
        return a.number_text() == b.number_text();
      case json::Kind::string:
        return a.as_string() == b.as_string();
      case json::Kind::boolean:
        return a.as_bool() == b.as_bool();
      default:
        return a.is_null();
    }
  }

  // lp and rp are the pointers of l and r in their own documents; they differ only below by-key
  // pairs. Left object members come first, in order, then right-only members as added.
  void compare(const json::Value& l, const json::Value& r, const std::string& lp,
               const std::string& rp) {
    if (l.is_object() && r.is_object()) {
      for (std::size_t i = 0; i < l.size(); ++i) {
        const std::string name = escaped(l.key_at(i));
        if (const auto m = member(r, l.key_at(i))) {
          compare(l.value_at(i), *m, lp + "/" + name, rp + "/" + name);
        } else {
          out_.push_back("removed " + lp + "/" + name + " -");
        }
      }
      for (std::size_t i = 0; i < r.size(); ++i) {
        if (!member(l, r.key_at(i))) out_.push_back("added - " + rp + "/" + escaped(r.key_at(i)));
      }
    } else if (l.is_array() && r.is_array() && !key_) {
      // Shared indices recurse; the longer side's tail becomes one removed or added entry per
      // element, with no walk inside it.
      for (std::size_t i = 0; i < std::max(l.size(), r.size()); ++i) {
        const std::string at = "/" + std::to_string(i);
        if (i < l.size() && i < r.size()) {
          compare(l.at(i), r.at(i), lp + at, rp + at);
        } else if (i < l.size()) {
          out_.push_back("removed " + lp + at + " -");
        } else {
          out_.push_back("added - " + rp + at);
        }
      }
    } else if (l.is_array() && r.is_array()) {
      // taken lets each right element pair at most once, so equal keys pair in their order of
      // appearance.
      std::vector<bool> taken(r.size(), false);
      for (std::size_t i = 0; i < l.size(); ++i) {
        const std::string at = lp + "/" + std::to_string(i);
        std::size_t j = 0;
        while (j < r.size() && (taken[j] || key_text(r.at(j)) != key_text(l.at(i)))) ++j;
        if (j < r.size()) {
          taken[j] = true;
          compare(l.at(i), r.at(j), at, rp + "/" + std::to_string(j));
        } else {
          // No untaken right element has the same key text, so the left element is removed.
          out_.push_back("removed " + at + " -");
        }
      }
      // Untaken right elements are reported as added after all removals, in right index order.
      for (std::size_t j = 0; j < r.size(); ++j) {
        if (!taken[j]) out_.push_back("added - " + rp + "/" + std::to_string(j));
      }
    } else if (l.is_object() || l.is_array() || r.is_object() || r.is_array() ||
               !same_scalar(l, r)) {
      // A container against anything but its own kind, or two unequal scalars, is one changed
      // entry, with nothing reported beneath it.
      out_.push_back("changed " + lp + " " + rp);
    }
  }

  std::optional<std::string> key_;
  std::vector<std::string> out_;
};

// Keeps only the kind and both pointers, the form of ModelDiff's entries, so values are left out
// of the comparison.
std::vector<std::string> walk_of(const DiffResult& result) {
  std::vector<std::string> out;
  for (const DiffEntry& e : result.entries) {
    out.push_back(std::string(diff_kind_name(e.kind)) + " " + e.left_pointer.value_or("-") + " " +
                  e.right_pointer.value_or("-"));
  }
  return out;
}

// Each of 600 random documents is diffed against itself in both modes and must give no entries; a
// failure prints the document and the entries found.
TEST(DiffPropertyTest, ADocumentAgainstItselfHasNoEntries) {
  PairMaker maker(7);
  for (int round = 0; round < 600; ++round) {
    const std::string text = maker.value();
    Pair p = read_pair(text, text);
    for (const ArrayMode& mode : {ArrayMode::by_index(), ArrayMode::by_key("id")}) {
      const DiffResult result = diff_documents(p.left.root(), p.right.root(), mode);
      EXPECT_TRUE(result.entries.empty()) << text << " by " << (mode.key() ? "key" : "index")
                                          << ": " << testing::PrintToString(describe_all(result));
    }
  }
}

// For 1500 random pairs, the real diff must list the model's entries in the same order in both
// modes, its summary counts must match the model's kinds, and none may truncate.
TEST(DiffPropertyTest, RandomPairsAgreeWithThePlainWalk) {
  PairMaker maker(19);
  int modes_differ = 0;  // the pairs tell the two pairings apart
  int with_entries = 0;
  for (int round = 0; round < 1500; ++round) {
    const auto [left, right] = maker.pair();
    Pair p = read_pair(left, right);
    for (const ArrayMode& mode : {ArrayMode::by_index(), ArrayMode::by_key("id")}) {
      const DiffResult result = diff_documents(p.left.root(), p.right.root(), mode);
      const std::vector<std::string> want =
          ModelDiff(mode.key() ? std::optional(*mode.key()) : std::nullopt)
              .run(p.left.root(), p.right.root());
      ASSERT_EQ(walk_of(result), want) << left << "\n" << right;
      // Counts model entries by their leading kind word; the trailing space keeps one kind from
      // matching the start of another word.
      const auto count = [&want](std::string_view kind) {
        return static_cast<std::uint64_t>(std::count_if(
            want.begin(), want.end(), [&](const std::string& e) { return e.starts_with(kind); }));
      };
      EXPECT_EQ(result.summary.added, count("added "));
      EXPECT_EQ(result.summary.removed, count("removed "));
      EXPECT_EQ(result.summary.changed, count("changed "));
      EXPECT_FALSE(result.truncated);
      if (mode.key()) {
        with_entries += !want.empty();
        modes_differ +=
            walk_of(diff_documents(p.left.root(), p.right.root(), ArrayMode::by_index())) != want;
      }
    }
  }
  // These floors check the generator itself: enough by-key pairs with entries, and enough where
  // the two pairings differ, that both walks are exercised on real differences.
  EXPECT_GT(with_entries, 600);
  EXPECT_GT(modes_differ, 200);
}

// element_key follows the model's rule: a string gives its decoded text (a"b), a number keeps its
// source text (1.50, not 1.5), a container gives compact JSON, and a keyless object or a
// non-object gives nullopt.
TEST(ElementKeyTest, KeyTexts) {
  Pair p = read_pair(R"([{"id":"a\"b"},{"id":1.50},{"id":{"x":[1]}},{"n":1},3])", "0");
  const json::Value arr = p.left.root();
  EXPECT_EQ(element_key(arr.at(0), "id"), "a\"b");
  EXPECT_EQ(element_key(arr.at(1), "id"), "1.50");
  EXPECT_EQ(element_key(arr.at(2), "id"), R"({"x":[1]})");
  EXPECT_EQ(element_key(arr.at(3), "id"), std::nullopt);
  EXPECT_EQ(element_key(arr.at(4), "id"), std::nullopt);
}

}  // namespace
}  // namespace dravik
