// The reader: a table of texts and their compact forms, error messages and positions.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/value.h"
#include "json/writer.h"

namespace {

// Answers either the compact form or "error: " plus the message, so one table row can expect
// either outcome.
std::string compact_of(std::string_view text) {
  auto doc = json::read(text);
  if (!doc.ok()) return "error: " + doc.error();
  return json::to_compact(doc->root());
}

// Answers "accepted" when the read succeeds, otherwise the reader's message. Options default to
// the reader's defaults.
std::string error_of(std::string_view text, const json::ReadOptions& options = {}) {
  auto doc = json::read(text, options);
  return doc.ok() ? std::string("accepted") : doc.error();
}

struct Case {
  std::string_view text;
  std::string_view expected;
};

class ReadValueTest : public testing::TestWithParam<Case> {};

// The text must read and then write back as exactly the expected compact form.
TEST_P(ReadValueTest, ReadsToCompactForm) {
  EXPECT_EQ(compact_of(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadValueTest,
    testing::Values(
        Case{"null", "null"}, Case{"true", "true"}, Case{"false", "false"},
        Case{" \t\r\n[ 1 , {\"a\" : [ ] } , { } ]\n ", "[1,{\"a\":[]},{}]"},
        // Arrays of scalars and arrays that meet their first container late.
        Case{"[1,\"x\",true,[2,[],[null]],{},3,[[4]]]", "[1,\"x\",true,[2,[],[null]],{},3,[[4]]]"},
        // Numbers keep their text; only -0 changes.
        Case{"-0", "0"}, Case{"[-0,0,-0.0,-0e0,-1,-9]", "[0,0,-0.0,-0e0,-1,-9]"},
        Case{"[1.0e5,1E+2,1.50,1e-7]", "[1.0e5,1E+2,1.50,1e-7]"},
        Case{"[18446744073709551615,18446744073709551616]",
             "[18446744073709551615,18446744073709551616]"},
        Case{"[-9223372036854775808,-9223372036854775809]",
             "[-9223372036854775808,-9223372036854775809]"},
        Case{"1e400", "1e400"},
        Case{"-123456789012345678901234567890", "-123456789012345678901234567890"},
        // Strings are decoded; the writer escapes only what it must.
        Case{R"("a\"b\\c\/d\b\f\n\r\t")", R"("a\"b\\c/d\b\f\n\r\t")"},
        Case{R"("\u00e9\u20AC\ud834\udd1e")", "\"\u00e9\u20ac\U0001D11E\""},
        Case{R"("\u0000\u001f\u007f")", R"("\u0000\u001f)"
                                        "\x7f\""},
        Case{"\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
             "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // A repeated name keeps its first place and its last value, also through escapes.
        Case{R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        Case{R"({"a":1,"\u0061":[2],"b":{"a":0,"a":{}}})", R"({"a":[2],"b":{"a":{}}})"}));

class ReadErrorTest : public testing::TestWithParam<Case> {};

// Each message names what failed and where, as a line and a column.
TEST_P(ReadErrorTest, NamesWhereItStopped) {
  EXPECT_EQ(error_of(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, ReadErrorTest,
    testing::Values(Case{"", "EOF while parsing a value at line 1 column 0"},
                    Case{"   ", "EOF while parsing a value at line 1 column 3"},
                    Case{"\n\n", "EOF while parsing a value at line 3 column 0"},
                    Case{"nulla", "trailing characters at line 1 column 5"},
                    Case{"[]a", "trailing characters at line 1 column 3"},
                    Case{"1 2", "trailing characters at line 1 column 3"},
                    Case{"a", "expected value at line 1 column 1"},
                    Case{"[1,\n  x]", "expected value at line 2 column 3"},
                    Case{"tru", "EOF while parsing a value at line 1 column 3"},
                    Case{"trux", "expected ident at line 1 column 4"},
                    Case{"[", "EOF while parsing a list at line 1 column 1"},
                    Case{"[1", "EOF while parsing a list at line 1 column 2"},
                    Case{"[1,", "EOF while parsing a value at line 1 column 3"},
                    Case{"[1,]", "trailing comma at line 1 column 4"},
                    Case{"[1 2]", "expected `,` or `]` at line 1 column 4"},
                    Case{"[,1]", "expected value at line 1 column 2"},
                    Case{"{", "EOF while parsing an object at line 1 column 1"},
                    Case{"{1", "key must be a string at line 1 column 2"},
                    Case{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
                    Case{"{\"a\" 1", "expected `:` at line 1 column 6"},
                    Case{"{\"a\":", "EOF while parsing a value at line 1 column 5"},
                    Case{"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
                    Case{"{\"a\":1 1", "expected `,` or `}` at line 1 column 8"},
                    Case{"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
                    Case{"{\"a\":1,}", "trailing comma at line 1 column 8"},
                    Case{"{\"a\":1,2}", "key must be a string at line 1 column 8"}));

// A leading zero followed by a digit fails at that digit, so "00" fails at column 2. A dangling
// "." or "e" is an EOF error at the end of input but an invalid number when ']' follows. A leading
// "+" or "." is not a value at all.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadErrorTest,
    testing::Values(Case{"-", "EOF while parsing a value at line 1 column 1"},
                    Case{"-a", "invalid number at line 1 column 2"},
                    Case{"00", "invalid number at line 1 column 2"},
                    Case{"-01", "invalid number at line 1 column 3"},
                    Case{"1.", "EOF while parsing a value at line 1 column 2"},
                    Case{"[1.]", "invalid number at line 1 column 4"},
                    Case{"1e", "EOF while parsing a value at line 1 column 2"},
                    Case{"1E+", "EOF while parsing a value at line 1 column 3"},
                    Case{"[1e]", "invalid number at line 1 column 4"},
                    Case{"+1", "expected value at line 1 column 1"},
                    Case{".5", "expected value at line 1 column 1"},
                    Case{"[1.0.0]", "expected `,` or `]` at line 1 column 5"}));

INSTANTIATE_TEST_SUITE_P(
    Strings, ReadErrorTest,
    testing::Values(
        Case{"\"abc", "EOF while parsing a string at line 1 column 4"},
        Case{"\"a\tb\"",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        Case{"\"a\nb\"",
             "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        Case{R"("\x")", "invalid escape at line 1 column 3"},
        Case{R"("\u12G4")", "invalid escape at line 1 column 6"},
        Case{R"("\u12")", "EOF while parsing a string at line 1 column 6"},
        Case{R"(["\u12"])", "invalid escape at line 1 column 7"},
        Case{R"("\)", "EOF while parsing a string at line 1 column 2"},
        Case{R"("\udc00")", "lone trailing surrogate in hex escape at line 1 column 7"},
        Case{R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
        Case{R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9"},
        Case{R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        Case{R"("\ud800)", "EOF while parsing a string at line 1 column 7"},
        Case{R"("\ud800\)", "EOF while parsing a string at line 1 column 8"},
        Case{R"("\ud800\u)", "EOF while parsing a string at line 1 column 9"},
        Case{R"("\ud800\ud800")", "lone leading surrogate in hex escape at line 1 column 13"},
        Case{R"("\udc00\ud800")", "lone trailing surrogate in hex escape at line 1 column 7"},
        Case{R"("\ud800x")", "unexpected end of hex escape at line 1 column 8"},
        Case{R"({"\udfff":1})", "lone trailing surrogate in hex escape at line 1 column 8"},
        Case{"[\"a\",\n\"\\ud800\"]", "unexpected end of hex escape at line 2 column 8"},
        Case{"\"a\xff\"", "invalid UTF-8 at line 1 column 3"},
        Case{"\"\xc3\x28\"", "invalid UTF-8 at line 1 column 2"},
        Case{"\"\xed\xa0\x80\"", "invalid UTF-8 at line 1 column 2"},
        Case{"\"\xc0\xaf\"", "invalid UTF-8 at line 1 column 2"},
        Case{"\"\xf4\x90\x80\x80\"", "invalid UTF-8 at line 1 column 2"},
        Case{"\"\xe2\x82", "invalid UTF-8 at line 1 column 2"},
        Case{"\"\\n\xe2\x82\"", "invalid UTF-8 at line 1 column 4"},
        Case{"[\xff]", "invalid UTF-8 at line 1 column 2"},
        Case{"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        Case{"{\"a\":1}\xc3\xa9", "trailing characters at line 1 column 8"}));

// Depth 127 is accepted and the 128th container fails at its own opening bracket. Each "{\"k\":"
// is 5 bytes, so the 128th '{' sits at column 127 × 5 + 1 = 636. With max_depth 2, the third '['
// at column 3 fails.
TEST(ReadDepthTest, RefusesTheHundredAndTwentyEighthContainer) {
  EXPECT_EQ(error_of(std::string(127, '[') + std::string(127, ']')), "accepted");
  EXPECT_EQ(error_of(std::string(128, '[') + std::string(128, ']')),
            "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"k\":";
  EXPECT_EQ(error_of(objects), "recursion limit exceeded at line 1 column 636");
  // Deep input far past the limit fails the same way, without recursion.
  EXPECT_EQ(error_of(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(error_of("[[[]]]", json::ReadOptions{.max_depth = 2}),
            "recursion limit exceeded at line 1 column 3");
}

TEST(ReadAccessTest, WalksTheTable) {
  const std::string text = R"({"s":"x","n":-0,"b":true,"z":null,"a":[1,[2],{}],"o":{"k":"v"}})";
  auto doc = json::read(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  const json::Value root = doc->root();
  ASSERT_TRUE(root.is_object());
  ASSERT_EQ(root.size(), 6u);
  EXPECT_EQ(root.key_at(0), "s");
  EXPECT_EQ(root.value_at(0).as_string(), "x");
  // The stored "-0" reads back as "0".
  EXPECT_EQ(root.find("n")->number_text(), "0");
  EXPECT_TRUE(root.find("b")->as_bool());
  EXPECT_TRUE(root.find("z")->is_null());
  const json::Value a = *root.find("a");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a.at(1).at(0).number_text(), "2");
  EXPECT_TRUE(a.at(2).is_object());
  EXPECT_EQ(a.at(2).size(), 0u);
  EXPECT_EQ(root.find("o")->find("k")->as_string(), "v");
  EXPECT_FALSE(root.find("missing").has_value());
  EXPECT_EQ(root.index(), 0u);
  // The 12 values are the root, its 6 member values, a's 3 elements, the 2 inside [2], and "v".
  EXPECT_EQ(doc->value_count(), 12u);
  // Indexes follow document order.
  EXPECT_LT(root.find("a")->index(), a.at(1).at(0).index());
  EXPECT_EQ(*root.find("a"), root.value_at(4));

  // Wrong kinds and out-of-range positions answer the empty form.
  EXPECT_EQ(a.at(3), json::Value());
  EXPECT_TRUE(a.at(3).is_null());
  EXPECT_EQ(root.value_at(0).size(), 0u);
  EXPECT_EQ(root.as_string(), "");
  // at() on an object answers the null Value.
  EXPECT_FALSE(root.at(0).is_object());
  EXPECT_FALSE(a.find("s").has_value());
  EXPECT_EQ(root.key_at(6), "");
  // A default-constructed Document has no data, yet its accessors still answer empty forms.
  EXPECT_TRUE(json::Document().root().is_null());
  EXPECT_EQ(json::Document().value_count(), 0u);
}

TEST(ReadAccessTest, NextContainerPassesTheScalars) {
  // Arrays of scalars only are stored apart from mixed ones; a repeated name's member sits at
  // its first place with its last value.
  const std::string text =
      R"({"a":[1,2,3],"m":[1,[],"x",{},2],"o":{"s":1,"t":[],"u":2},"d":{"k":1,"j":2,"k":{}}})";
  auto doc = json::read(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  const json::Value root = doc->root();
  struct Case {
    json::Value value;
    std::size_t from;
    std::size_t expected;
  };
  // In d, the repeated "k" keeps position 0 but takes the last value {}, so position 0 is a
  // container. From 1, the scalar at "j" is passed and the size 2 is answered. The root's first
  // member is the array at "a", so the root answers 0.
  const Case cases[] = {
      {root, 0, 0},
      {*root.find("a"), 0, 3},
      {*root.find("m"), 0, 1},
      {*root.find("m"), 2, 3},
      {*root.find("m"), 4, 5},
      {*root.find("m"), 9, 5},
      {*root.find("o"), 0, 1},
      {*root.find("o"), 2, 3},
      {*root.find("d"), 0, 0},
      {*root.find("d"), 1, 2},
      {root.find("a")->at(0), 0, 0},
      {json::Value(), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.next_container(c.from), c.expected)
        << json::to_compact(c.value) << " from " << c.from;
  }
}

TEST(ReadAccessTest, PlainStringsAndNumbersAreViewsIntoTheText) {
  const std::string text = R"(["plain","esc\naped",12.5,-0])";
  auto doc = json::read(text);
  ASSERT_TRUE(doc.ok());
  // True only when the view lies inside text's bytes. Such views point into the caller's input
  // rather than into a copy.
  const auto inside = [&](std::string_view s) {
    return s.data() >= text.data() && s.data() + s.size() <= text.data() + text.size();
  };
  const json::Value root = doc->root();
  EXPECT_TRUE(inside(root.at(0).as_string()));
  // The escaped string is decoded into storage outside the input text.
  EXPECT_FALSE(inside(root.at(1).as_string()));
  EXPECT_EQ(root.at(1).as_string(), "esc\naped");
  EXPECT_TRUE(inside(root.at(2).number_text()));
  EXPECT_TRUE(inside(root.at(3).number_text()));
}

// Appends `parts` to `out` one by one (joining temporaries with + trips a false -Wrestrict).
template <typename... Parts>
void append(std::string& out, const Parts&... parts) {
  (out.append(parts), ...);
}

std::string num(int i) {
  return std::to_string(i);
}

// Objects above the linear-search size use a hash index for duplicates and find().
TEST(ReadAccessTest, LargeObjectsKeepFirstPlaceAndLastValue) {
  // For each size, member k<i> holds the number i before any repeats are added.
  for (const int members : {15, 16, 17, 40, 1000}) {
    std::string text = "{";
    for (int i = 0; i < members; ++i) append(text, "\"k", num(i), "\":", num(i), ",");
    // Repeat every third name, some through an escape, then close with a repeat of the first.
    for (int i = 0; i < members; i += 3) append(text, "\"\\u006b", num(i), "\":\"r\",");
    // The final repeat of k0 must overwrite every earlier value while k0 keeps position 0.
    text += "\"k0\":\"last\"}";
    auto doc = json::read(text);
    ASSERT_TRUE(doc.ok()) << doc.error();
    const json::Value root = doc->root();
    // Repeated names add no members, so the size stays at the count of distinct names.
    ASSERT_EQ(root.size(), static_cast<std::size_t>(members)) << members;
    for (int i = 0; i < members; ++i) {
      std::string key = "k";
      key += num(i);
      ASSERT_EQ(root.key_at(i), key);
      const auto found = root.find(key);
      ASSERT_TRUE(found.has_value()) << key;
      EXPECT_EQ(*found, root.value_at(i));
      // k0 ends as "last", every other multiple of 3 as "r", and the rest keep their number. With
      // 16 members, k15 is "r" and k14 is 14.
      const std::string expected = i == 0 ? "\"last\"" : i % 3 == 0 ? "\"r\"" : num(i);
      EXPECT_EQ(json::to_compact(*found), expected) << key;
    }
    std::string absent = "k";
    absent += num(members);
    EXPECT_FALSE(root.find(absent).has_value());
    // Neither the next unused name nor the empty key is found.
    EXPECT_FALSE(root.find("").has_value());
  }
}

// Three sibling objects of 20 members each, where m5 holds its own 20-member object. Lookups must
// use each object's own index: n19 is found only inside m5, never in the outer object.
TEST(ReadAccessTest, NestedLargeObjectsEachKeepTheirIndex) {
  std::string text = "[";
  for (int o = 0; o < 3; ++o) {
    text += o ? ",{" : "{";
    for (int i = 0; i < 20; ++i) {
      append(text, "\"m", num(i), "\":");
      if (i == 5) {
        text += "{";
        for (int j = 0; j < 20; ++j) append(text, j ? ",\"n" : "\"n", num(j), "\":", num(j));
        text += "}";
      } else {
        text += num(o * 100 + i);
      }
      text += ",";
    }
    // A final repeat of m1 replaces its value with -1 and keeps the count at 20.
    text += "\"m1\":-1}";
  }
  text += "]";
  auto doc = json::read(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  for (int o = 0; o < 3; ++o) {
    const json::Value obj = doc->root().at(o);
    EXPECT_EQ(obj.size(), 20u);
    EXPECT_EQ(obj.find("m1")->number_text(), "-1");
    EXPECT_EQ(obj.find("m19")->number_text(), num(o * 100 + 19));
    EXPECT_EQ(obj.find("m5")->find("n19")->number_text(), "19");
    EXPECT_FALSE(obj.find("n19").has_value());
  }
}

}  // namespace

namespace {

// Tables of several MiB take the mapped growth path; everything must survive the moves.
TEST(ReadLargeTest, TablesGrowPastTheMappingThreshold) {
  // Each record adds 6 values: the object, id, the array t, and its string, number and {}. With
  // the root, that gives the 1 + 6 × kRecords checked at the end.
  constexpr int kRecords = 200'000;
  std::string text = "[";
  for (int i = 0; i < kRecords; ++i) {
    append(text, i ? ",{\"id\":" : "{\"id\":", num(i), ",\"t\":[\"a\\n\",", num(-i), ",{}]}");
  }
  text += "]";
  auto doc = json::read(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  const json::Value root = doc->root();
  ASSERT_EQ(root.size(), static_cast<std::size_t>(kRecords));
  for (const int i : {0, 1, 4095, 99'999, kRecords - 1}) {
    const json::Value record = root.at(i);
    EXPECT_EQ(record.find("id")->number_text(), num(i));
    const json::Value t = *record.find("t");
    EXPECT_EQ(t.at(0).as_string(), "a\n");
    // num(-0) writes "0" without a sign, so the first record holds 0.
    std::string negative = i == 0 ? "" : "-";
    negative += num(i);
    EXPECT_EQ(t.at(1).number_text(), negative);
    EXPECT_TRUE(t.at(2).is_object());
  }
  EXPECT_EQ(doc->value_count(), 1u + 6u * kRecords);
}

}  // namespace
