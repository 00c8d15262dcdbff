// The writer: string escapes, numbers and the pretty form.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "json/value.h"
#include "json/writer.h"

namespace {

// Parse failures are recorded as a failed expectation carrying the reader's error text, yet an
// empty Document is still returned so the test goes on and reports every mismatch.
json::Document read_ok(std::string_view text) {
  auto doc = json::read(text);
  EXPECT_TRUE(doc.ok()) << doc.error();
  return doc.ok() ? std::move(doc).value() : json::Document();
}

// Returns exactly what write_string appends to an empty string, surrounding quotes included.
std::string escaped(std::string_view s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

TEST(WriteStringTest, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(escaped(""), R"("")");
  EXPECT_EQ(escaped("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(escaped("\b\t\n\f\r"), R"("\b\t\n\f\r")");
  EXPECT_EQ(escaped(std::string_view("\0\x01\x0b\x1f", 4)), R"("\u0000\u0001\u000b\u001f")");
  EXPECT_EQ(escaped("tab\there \"q\" \x01"), R"("tab\there \"q\" \u0001")");
  // Solidus, DEL and non-ASCII pass through as they are.
  EXPECT_EQ(escaped("/\x7f\xc3\xa9\xe2\x82\xac"), "\"/\x7f\xc3\xa9\xe2\x82\xac\"");
  // All 32 control characters 0x00 through 0x1f, in order.
  std::string all;
  for (int c = 0; c < 0x20; ++c) all.push_back(static_cast<char>(c));
  const std::string written = escaped(all);
  // 31 bytes are the opening quote plus five six-byte escapes: 1 + 5 × 6.
  EXPECT_EQ(written.substr(0, 31), R"("\u0000\u0001\u0002\u0003\u0004)");
  // No raw control byte survives; the last one, 0x1f, must appear only as an escape directly
  // before the closing quote.
  EXPECT_EQ(written.find('\x1f'), std::string::npos);
  EXPECT_NE(written.find(R"(\u001e\u001f")"), std::string::npos);
}

// The extremes: uint64 max, and int64 min, whose magnitude does not fit in a positive int64.
TEST(WriteNumberTest, WritesIntegersInDecimal) {
  std::string out;
  json::write_u64(out, 0);
  out += ' ';
  json::write_u64(out, std::numeric_limits<std::uint64_t>::max());
  out += ' ';
  json::write_i64(out, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(out, "0 18446744073709551615 -9223372036854775808");
}

TEST(WritePrettyTest, IndentsByTwoSpaces) {
  const auto doc = read_ok(R"({"a":[1,2],"b":{}})");
  EXPECT_EQ(json::to_pretty(doc.root()), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}");
  EXPECT_EQ(json::to_compact(doc.root()), R"({"a":[1,2],"b":{}})");

  // Members keep the order they were read in ("b" before "a"), and an empty container stays on its
  // key's line.
  const auto store = read_ok(R"({"b":1,"a":[]})");
  EXPECT_EQ(json::to_pretty(store.root()), "{\n  \"b\": 1,\n  \"a\": []\n}");

  // Per the expected text, -0 is written as 0 while 1.50 keeps its trailing zero, and the tab
  // inside the string is written as \t.
  const auto nested = read_ok(R"([[],[{}],[[1]],"x\ty",null,true,false,-0,1.50])");
  EXPECT_EQ(json::to_pretty(nested.root()),
            "[\n  [],\n  [\n    {}\n  ],\n  [\n    [\n      1\n    ]\n  ],\n  \"x\\ty\",\n"
            "  null,\n  true,\n  false,\n  0,\n  1.50\n]");
  // A scalar or empty root gets no newline at all.
  EXPECT_EQ(json::to_pretty(read_ok("[]").root()), "[]");
  EXPECT_EQ(json::to_pretty(read_ok("\"s\"").root()), "\"s\"");
}

TEST(WritePrettyTest, DeepValuesDoNotUseTheStack) {
  const std::size_t depth = 100'000;
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  // max_depth is raised to the depth so the read accepts 100000 nested arrays; the compact form
  // must give back the input byte for byte.
  auto doc = json::read(text, json::ReadOptions{.max_depth = depth});
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(json::to_compact(doc->root()), text);
  // Pretty text grows with the square of the depth: check it on a smaller value.
  const std::string deep300 = std::string(300, '[') + std::string(300, ']');
  // At 300 levels with two spaces per level the indentation totals about 300 × 300 = 90000 bytes;
  // at 100000 levels it would be about 10^10.
  auto small = json::read(deep300, json::ReadOptions{.max_depth = 300});
  ASSERT_TRUE(small.ok());
  const std::string pretty = json::to_pretty(small->root());
  EXPECT_EQ(pretty.substr(0, 7), "[\n  [\n ");
  EXPECT_EQ(pretty.substr(pretty.size() - 6), "\n  ]\n]");
  // The pretty text reads back under the same depth limit and compacts to the original.
  auto again = json::read(pretty, json::ReadOptions{.max_depth = 300});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(json::to_compact(again->root()), deep300);
}

// Written text reads back to the same value, in both forms.
TEST(WriteRoundTripTest, ReadsBackTheSame) {
  // Inputs cover an escaped NUL in a key, a surrogate pair, an escaped solidus, an exponent beyond
  // double range, -0.0, a 23-digit integer, raw U+2028 and DEL.
  for (const std::string_view text : {
           R"({"k\u0000":"\ud83d\ude00\/","n":[1e400,-0.0,-0,12345678901234567890123],"e":{}})",
           R"([{"a":{"a":{"a":[]}}},"\u001f\"\\",true,null])",
           "\"\xf0\x9f\x98\x80 \xe2\x80\xa8 \x7f\"",
       }) {
    const auto doc = read_ok(text);
    const std::string compact = json::to_compact(doc.root());
    const std::string pretty = json::to_pretty(doc.root());
    EXPECT_EQ(json::to_compact(read_ok(compact).root()), compact) << text;
    // Compact and pretty forms must both read back to the same compact text, and pretty text
    // reread must reproduce itself exactly.
    EXPECT_EQ(json::to_compact(read_ok(pretty).root()), compact) << text;
    EXPECT_EQ(json::to_pretty(read_ok(pretty).root()), pretty) << text;
  }
}

// Pieces joined are the whole text, whatever the piece size: pieces split long strings, deep
// indentation and numbers alike.
TEST(WritePiecesTest, JoinsToTheWholeText) {
  // 5000 bytes of one string token, far longer than every piece size tried except 1 MiB.
  const std::string long_string = "\"" + std::string(5000, 'x') + "\\n\"";
  const std::string deep = std::string(40, '[') + "1" + std::string(40, ']');
  for (const std::string& text : {std::string(R"({"a":[1,2],"b":{"c":true},"s":"\u00e9\/"})"),
                                  long_string, deep, std::string("[]"), std::string("-0")}) {
    const auto doc = read_ok(text);
    for (const bool pretty : {false, true}) {
      const std::string whole = pretty ? json::to_pretty(doc.root()) : json::to_compact(doc.root());
      // Piece sizes from a single byte to 1 MiB, so each token is split in some runs and whole in
      // others.
      for (const std::size_t piece :
           {std::size_t{1}, std::size_t{7}, std::size_t{300}, std::size_t{1} << 20}) {
        std::string joined;
        std::size_t pieces = 0;
        EXPECT_TRUE(json::write_pieces(doc.root(), pretty, piece, [&](std::string_view p) {
          EXPECT_FALSE(p.empty());
          joined += p;
          ++pieces;
          // Returning true asks for the next piece; the whole call then answers true.
          return true;
        }));
        EXPECT_EQ(joined, whole) << text << " piece " << piece;
        // A piece holds at least 256 bytes less the token that did not fit: not one per token.
        EXPECT_LE(pieces, whole.size() / 128 + 1) << text << " piece " << piece;
      }
    }
  }
}

// A refused piece ends the writing: nothing more is handed out, and the answer says so.
TEST(WritePiecesTest, StopsAtTheFirstRefusedPiece) {
  // 2000 short strings make the pretty text many times larger than a 256-byte piece, so there is
  // always a second piece to refuse.
  std::string text = "[";
  for (int i = 0; i < 2000; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  text += "]";
  const auto doc = read_ok(text);
  int calls = 0;
  EXPECT_FALSE(json::write_pieces(doc.root(), true, 256, [&](std::string_view) {
    ++calls;
    // The first piece is accepted and the second refused; a third call would show writing went on.
    return calls < 2;
  }));
  EXPECT_EQ(calls, 2);
}

// Each call returns the writer so calls chain; the writer inserts the commas and colons itself,
// value() writes a whole read value and raw() copies its text unchanged.
TEST(CompactWriterTest, PlacesCommas) {
  const auto doc = read_ok(R"({"x":[1,{}]})");
  std::string out;
  json::CompactWriter w(out);
  w.begin_object()
      .key("id")
      .u64(3)
      .key("neg")
      .i64(-4)
      .key("ok")
      .boolean(true)
      .key("none")
      .null()
      .key("s\"")
      .string("a\nb")
      .key("rows")
      .begin_array()
      .begin_object()
      .end_object()
      .begin_array()
      .end_array()
      .u64(1)
      .end_array()
      .key("v")
      .value(doc.root())
      .key("raw")
      .raw("[1,2]")
      .end_object();
  EXPECT_EQ(out, R"({"id":3,"neg":-4,"ok":true,"none":null,"s\"":"a\nb","rows":[{},[],1],)"
                 R"("v":{"x":[1,{}]},"raw":[1,2]})");
}

}  // namespace
