// Argument decoding: every type, every error text.
#include "commands/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspan {
namespace {

// Builds an Args for command "cmd", decodes key "id" as u32 and folds both outcomes into one
// string, so each case compares a single text: {"id":7} gives "ok 7", and a failure gives the
// error text unchanged.
std::string u32_error(std::string_view payload) {
  Args args("cmd", payload);
  auto r = args.u32("id");
  return r ? "ok " + std::to_string(*r) : r.error();
}

// The table covers both ends of the u32 range; one past the top and negatives as value errors; any
// number with a fraction or exponent as a floating-point type error even when whole (1e2 is shown
// as `100.0`); an integer past 64 bits also shown as a float; other JSON kinds by name; a
// non-object payload or a differently cased key as a missing key; and a repeated key, where the
// last one wins.
TEST(ArgsTest, UnsignedDecodingByValue) {
  struct Case {
    std::string payload;
    std::string want;
  };
  const std::string prefix = "invalid args `id` for command `cmd`: ";
  const std::vector<Case> cases = {
      {R"({"id":0})", "ok 0"},
      {R"({"id":4294967295})", "ok 4294967295"},
      {R"({"id":4294967296})", prefix + "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":-1})", prefix + "invalid value: integer `-1`, expected u32"},
      {R"({"id":1.5})", prefix + "invalid type: floating point `1.5`, expected u32"},
      {R"({"id":1.0})", prefix + "invalid type: floating point `1.0`, expected u32"},
      {R"({"id":1e2})", prefix + "invalid type: floating point `100.0`, expected u32"},
      {R"({"id":18446744073709551616})",
       prefix + "invalid type: floating point `1.8446744073709552e19`, expected u32"},
      {R"({"id":"3"})", prefix + "invalid type: string \"3\", expected u32"},
      {R"({"id":null})", prefix + "invalid type: null, expected u32"},
      {R"({"id":true})", prefix + "invalid type: boolean `true`, expected u32"},
      {R"({"id":[]})", prefix + "invalid type: sequence, expected u32"},
      {R"({"id":{}})", prefix + "invalid type: map, expected u32"},
      {R"({})", prefix + "command cmd missing required key id"},
      {R"([1])", prefix + "command cmd missing required key id"},
      {R"(7)", prefix + "command cmd missing required key id"},
      {R"({"ID":1})", prefix + "command cmd missing required key id"},
      {R"({"id":1,"id":2})", "ok 2"},
  };
  // The payload goes into the failure message so a failing row can be told apart from the others.
  for (const auto& c : cases) EXPECT_EQ(u32_error(c.payload), c.want) << c.payload;
  EXPECT_TRUE(
      u32_error("\xff\xfe not json")
          .starts_with(prefix + "command cmd expected JSON arguments but received raw bytes ("));
  // Deeper than the reader's 127 levels: refused like raw bytes, never a crash.
  EXPECT_TRUE(u32_error("{\"id\":" + std::string(100000, '[') + std::string(100000, ']') + "}")
                  .starts_with(prefix + "command cmd expected JSON arguments"));
}

// usize and u64 both accept the 64-bit maximum, and the type named in the error follows the
// accessor called.
TEST(ArgsTest, SixtyFourBitTypes) {
  Args args("cmd", R"({"a":18446744073709551615,"b":-5,"c":"x"})");
  EXPECT_EQ(*args.usize("a"), 18446744073709551615ull);
  EXPECT_EQ(*args.u64("a"), 18446744073709551615ull);
  EXPECT_EQ(args.usize("b").error(),
            "invalid args `b` for command `cmd`: invalid value: integer `-5`, expected usize");
  EXPECT_EQ(args.u64("c").error(),
            "invalid args `c` for command `cmd`: invalid type: string \"x\", expected u64");
}

TEST(ArgsTest, OtherTypes) {
  Args args("cmd", R"({"s":"a\u0000b","b":false,"l":["x","y"],"bad":["x",1],"n":null,"num":2})");
  EXPECT_EQ(*args.text("s"), std::string_view("a\0b", 3));
  EXPECT_EQ(*args.boolean("b"), false);
  EXPECT_EQ(*args.texts("l"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(args.texts("bad").error(),
            "invalid args `bad` for command `cmd`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(args.texts("s").error(),
            "invalid args `s` for command `cmd`: invalid type: string \"a\\0b\", expected a "
            "sequence");
  EXPECT_EQ(args.text("num").error(),
            "invalid args `num` for command `cmd`: invalid type: integer `2`, expected a string");
  EXPECT_EQ(args.boolean("n").error(),
            "invalid args `n` for command `cmd`: invalid type: null, expected a boolean");
  // Asserted rather than expected because the next line dereferences the result: a present null is
  // a value that is_null, while an absent key gives an empty result.
  ASSERT_TRUE(args.value("n"));
  EXPECT_TRUE(args.value("n")->is_null());
  EXPECT_FALSE(args.value("missing"));
}

// A 1 MiB string of 'x' needs no escaping, so the whole error is the template with an empty string
// plus exactly big.size() bytes; any shortening of the quoted value would fail the size check.
TEST(ArgsTest, HugeStringInErrorIsWhole) {
  const std::string big(1 << 20, 'x');
  const std::string payload = "{\"id\":\"" + big + "\"}";
  Args args("cmd", payload);
  auto r = args.u32("id");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().size(), std::string("invalid args `id` for command `cmd`: invalid type: "
                                          "string \"\", expected u32")
                                      .size() +
                                  big.size());
}

// Whole values keep ".0" and so does -0.0 with its sign. 1e15 is written out in full while 1e16
// switches to an exponent, and 1e-5 is written out while 1e-7 switches.
TEST(ArgDetailTest, FloatText) {
  const std::pair<double, std::string> cases[] = {
      {1.0, "1.0"},   {1.5, "1.5"},         {-2.25, "-2.25"},     {1e15, "1000000000000000.0"},
      {1e16, "1e16"}, {1.5e300, "1.5e300"}, {0.0001, "0.0001"},   {1e-5, "0.00001"},
      {1e-7, "1e-7"}, {1.25e-7, "1.25e-7"}, {123.456, "123.456"}, {0.0, "0.0"},
      {-0.0, "-0.0"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(arg_detail::float_text(value), want) << want;
}

TEST(ArgDetailTest, DebugStringEscapes) {
  EXPECT_EQ(arg_detail::debug_string("a\"b\\\n\r\t\x01\x7f\xc2\x85\xc3\xa9'"),
            "\"a\\\"b\\\\\\n\\r\\t\\u{1}\\u{7f}\\u{85}\xc3\xa9'\"");
}

// Expected names are joined with "or" when there are two, with "one of" and commas for three, and
// given alone for one. invalid_length puts the count before the expectation.
TEST(ArgDetailTest, StructAndVariantDetails) {
  const std::string_view two[] = {"index", "key"};
  const std::string_view three[] = {"a", "b", "c"};
  const std::string_view one[] = {"x"};
  EXPECT_EQ(arg_detail::unknown_variant("byName", two),
            "unknown variant `byName`, expected `index` or `key`");
  EXPECT_EQ(arg_detail::unknown_variant("z", three),
            "unknown variant `z`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(arg_detail::unknown_variant("z", one), "unknown variant `z`, expected `x`");
  EXPECT_EQ(arg_detail::unknown_field("q", three),
            "unknown field `q`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(arg_detail::missing_field("query"), "missing field `query`");
  EXPECT_EQ(arg_detail::duplicate_field("query"), "duplicate field `query`");
  EXPECT_EQ(arg_detail::invalid_length(0, "struct with 2 elements"),
            "invalid length 0, expected struct with 2 elements");
}

}  // namespace
}  // namespace larkspan
