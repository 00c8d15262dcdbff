// The scanner: node tables, line starts and error messages with their positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravik/parse.h"

namespace dravik {
namespace {

// Offset is a 0-based byte offset. Line and column are 1-based.
struct ErrorCase {
  std::string name;
  std::string input;
  std::string message;
  std::uint64_t offset;
  std::uint32_t line;
  std::uint32_t column;
};

class ScanErrorTest : public testing::TestWithParam<ErrorCase> {};

// The error must match in message, offset, line and column together, through ParseError equality.
TEST_P(ScanErrorTest, ReportsMessageAndPosition) {
  const ErrorCase& c = GetParam();
  const ScanResult result = scan_document(c.input);
  ASSERT_FALSE(result.ok()) << "input parsed: " << c.input;
  EXPECT_EQ(result.error(), (ParseError{c.message, c.offset, c.line, c.column}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ScanErrorTest,
    testing::Values(
        ErrorCase{"Empty", "", "empty input", 0, 1, 1},
        ErrorCase{"ThreeSpaces", "   ", "empty input", 3, 1, 4},
        ErrorCase{"TwoLineFeeds", "\n\n", "empty input", 2, 3, 1},
        ErrorCase{"CrLf", "\r\n", "empty input", 2, 2, 1},
        ErrorCase{"Trailing", "{} x", "trailing characters after top-level value", 3, 1, 4},
        ErrorCase{"LeadingZero", "01", "trailing characters after top-level value", 1, 1, 2},
        ErrorCase{"LiteralTail", "nullx", "trailing characters after top-level value", 4, 1, 5},
        ErrorCase{"OpenArray", "[1, 2", "unexpected end of input inside container", 5, 1, 6},
        ErrorCase{"OpenObject", "{\"a\":1", "unexpected end of input inside container", 6, 1, 7},
        ErrorCase{"MissingComma", "[1 2]", "expected `,` or `]`", 3, 1, 4},
        ErrorCase{"LeadingZeroInArray", "[01]", "expected `,` or `]`", 2, 1, 3},
        ErrorCase{"MissingObjectComma", "{\"a\":1 \"b\":2}", "expected `,` or `}`", 7, 1, 8},
        ErrorCase{"KeyAfterCommaAtEnd", "{\"a\":1,", "expected object key", 7, 1, 8},
        ErrorCase{"TrailingObjectComma", "{\"a\":1,}", "expected string key", 7, 1, 8},
        ErrorCase{"BareKey", "{a:1}", "expected string key", 1, 1, 2},
        ErrorCase{"CommaFirstInObject", "{,}", "expected string key", 1, 1, 2},
        ErrorCase{"NoColon", "{\"a\" 1}", "expected `:` after object key", 5, 1, 6},
        ErrorCase{"NoColonAtEnd", "{\"a\"", "expected `:` after object key", 4, 1, 5},
        ErrorCase{"ValueAfterColonAtEnd", "{\"a\":", "unexpected end of input", 5, 1, 6},
        ErrorCase{"ValueAfterBracketAtEnd", "[", "unexpected end of input inside container", 1, 1,
                  2},
        ErrorCase{"ValueAfterCommaAtEnd", "[1,", "unexpected end of input", 3, 1, 4},
        ErrorCase{"TrailingArrayComma", "[1,]", "unexpected character `]`", 3, 1, 4},
        ErrorCase{"CommaFirstInArray", "[,1]", "unexpected character `,`", 1, 1, 2},
        ErrorCase{"LeadingPoint", ".5", "unexpected character `.`", 0, 1, 1},
        ErrorCase{"LeadingPlus", "+1", "unexpected character `+`", 0, 1, 1},
        ErrorCase{"CapitalTrue", "True", "unexpected character `T`", 0, 1, 1},
        ErrorCase{"ByteOrderMark", "\xEF\xBB\xBF{}", "unexpected character `\xC3\xAF`", 0, 1, 1},
        ErrorCase{"FormFeed", "\f1", "unexpected character `\f`", 0, 1, 1},
        ErrorCase{"ShortTrue", "tru", "invalid literal, expected `true`", 0, 1, 1},
        ErrorCase{"WrongFalse", "[falsy]", "invalid literal, expected `false`", 1, 1, 2},
        ErrorCase{"ShortNull", "nul", "invalid literal, expected `null`", 0, 1, 1},
        ErrorCase{"LoneMinus", "-", "invalid number", 0, 1, 1},
        ErrorCase{"MinusLetter", "-a", "invalid number", 0, 1, 1},
        ErrorCase{"PointAtEnd", "1.", "invalid number: expected digit after '.'", 2, 1, 3},
        ErrorCase{"PointLetter", "[1.x]", "invalid number: expected digit after '.'", 3, 1, 4},
        ErrorCase{"ExponentAtEnd", "1e", "invalid number: expected digit in exponent", 2, 1, 3},
        ErrorCase{"ExponentSignAtEnd", "1e+", "invalid number: expected digit in exponent", 3, 1,
                  4},
        ErrorCase{"ExponentLetter", "1E-x", "invalid number: expected digit in exponent", 3, 1, 4},
        ErrorCase{"UnterminatedString", "[\n \"abc", "unterminated string", 3, 2, 2},
        ErrorCase{"UnterminatedEscape", "\"ab\\", "unterminated escape in string", 0, 1, 1},
        ErrorCase{"EscapeThenEnd", "\"ab\\\"", "unterminated string", 0, 1, 1},
        ErrorCase{"RawTab", "\"a\tb\"", "control character must be escaped in string", 2, 1, 3},
        ErrorCase{"RawLineFeed", "{\"k\":\"a\nb\"}", "control character must be escaped in string",
                  7, 1, 8},
        // The escaped line feed is not a line start of the scanner's table.
        ErrorCase{"AfterEscapedLineFeed", "[\"a\\\nb\",\nx]", "unexpected character `x`", 9, 2, 1},
        ErrorCase{"SecondLine", "{\n  \"a\": tx\n}", "invalid literal, expected `true`", 9, 2, 8}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// A node as the table holds it, and its depth (which depth_of finds).
struct Expected {
  Node node;
  std::uint32_t depth;
};
// Arguments follow Node's initialiser order, with depth slotted in before kind. Depth goes only
// into Expected, because Node does not hold it.
Expected node(KeyRef key, std::uint32_t start, std::uint32_t end, std::uint32_t parent,
              std::uint32_t subtree_end, std::uint32_t child_count, std::uint32_t depth,
              NodeKind kind) {
  return {Node{key, start, end, parent, subtree_end, child_count, kind}, depth};
}

// Nodes are listed in pre-order. subtree_end is one past the subtree's last node id: in "[1,2]"
// the root has 3 and its first element has 2. Start and end leave out surrounding whitespace, and
// a key span includes its quotes ("a" at 1 to 4). A duplicate key keeps both members, and "x\q"
// still scans as a string.
TEST(ScanDocument, BuildsNodeTables) {
  struct Case {
    std::string input;
    std::vector<Expected> nodes;
  };
  const std::vector<Case> cases = {
      {"{}", {node(KeyRef::none(), 0, 2, kNoNode, 1, 0, 0, NodeKind::object)}},
      {" [ ] ", {node(KeyRef::none(), 1, 4, kNoNode, 1, 0, 0, NodeKind::array)}},
      {"42", {node(KeyRef::none(), 0, 2, kNoNode, 1, 0, 0, NodeKind::number)}},
      {"[1,2]",
       {node(KeyRef::none(), 0, 5, kNoNode, 3, 2, 0, NodeKind::array),
        node(KeyRef::index(0), 1, 2, 0, 2, 0, 1, NodeKind::number),
        node(KeyRef::index(1), 3, 4, 0, 3, 0, 1, NodeKind::number)}},
      {R"({"a":{"b":true},"c":null})",
       {node(KeyRef::none(), 0, 25, kNoNode, 4, 2, 0, NodeKind::object),
        node(KeyRef::key(1, 4), 5, 15, 0, 3, 1, 1, NodeKind::object),
        node(KeyRef::key(6, 9), 10, 14, 1, 3, 0, 2, NodeKind::boolean),
        node(KeyRef::key(16, 19), 20, 24, 0, 4, 0, 1, NodeKind::null)}},
      {R"({"k":1,"k":"x\q"})",
       {node(KeyRef::none(), 0, 17, kNoNode, 3, 2, 0, NodeKind::object),
        node(KeyRef::key(1, 4), 5, 6, 0, 2, 0, 1, NodeKind::number),
        node(KeyRef::key(7, 10), 11, 16, 0, 3, 0, 1, NodeKind::string)}},
  };
  for (const Case& c : cases) {
    const ScanResult result = scan_document(c.input);
    ASSERT_TRUE(result.ok()) << c.input << ": " << result.error().message;
    ASSERT_EQ(result->nodes.size(), c.nodes.size()) << c.input;
    for (std::uint32_t id = 0; id < c.nodes.size(); ++id) {
      EXPECT_EQ(result->nodes[id], c.nodes[id].node) << c.input << " node " << id;
      // depth_of works the depth out from the table through parent links, and it must agree with
      // the nesting shown.
      EXPECT_EQ(depth_of(result->nodes, id), c.nodes[id].depth) << c.input << " node " << id;
    }
  }
}

// The kind and the child count share a word: each survives the other at the largest counts a
// document below 4 GiB can hold (an array element costs two bytes, an object member five).
TEST(NodeShape, KindAndChildCountReadBackAtTheirBounds) {
  struct Case {
    NodeKind kind;
    std::uint32_t children;
  };
  // 0x7FFFFFFF and 0x3FFFFFFF are the largest array and object counts, by the two-byte and
  // five-byte costs stated above.
  for (const Case c :
       {Case{NodeKind::array, 0}, Case{NodeKind::array, 1}, Case{NodeKind::array, 0x7FFFFFFFu},
        Case{NodeKind::object, 0}, Case{NodeKind::object, 0x3FFFFFFFu}, Case{NodeKind::string, 0},
        Case{NodeKind::number, 0}, Case{NodeKind::boolean, 0}, Case{NodeKind::null, 0}}) {
    Node n{KeyRef::index(7), 1, 2, 3, 4, c.children, c.kind};
    EXPECT_EQ(n.kind(), c.kind) << kind_name(c.kind) << " " << c.children;
    EXPECT_EQ(n.child_count(), c.children) << kind_name(c.kind) << " " << c.children;
    if (is_container(c.kind)) {
      Node told = n;
      // The new count is always different from the old one (5 in place of 0), so a write that
      // failed to take effect would show.
      n.set_child_count(c.children == 0 ? 5 : c.children - 1);
      EXPECT_EQ(n.kind(), c.kind);
      EXPECT_EQ(n.child_count(), c.children == 0 ? 5 : c.children - 1);
      // The overload told the kind must produce the same node as the one that reads the kind back
      // from the shared word.
      told.set_child_count(c.children == 0 ? 5 : c.children - 1, c.kind);
      EXPECT_EQ(told, n);
    }
    // Changing the count must leave the neighbouring fields alone.
    EXPECT_EQ(n.key, KeyRef::index(7));
    EXPECT_EQ(n.subtree_end, 4u);
  }
}

// Scanning into an earlier result's tables gives what a scan into fresh ones gives, whatever they
// held; a reservation made for a much longer input is not kept for a short one (a large one is
// never trimmed, so it would stay resident).
TEST(ScanDocument, RecycledTablesGiveTheSameResult) {
  // The 3 MiB of spaces make the input long enough that its reservation falls under the rule about
  // not keeping one for shorter inputs.
  const std::string big = "[" + std::string(std::size_t{3} << 20, ' ') + "1]";
  const std::vector<std::string> inputs = {
      "[1,[2,{\"a\":3}]]", "\n{\"k\":\n true}\n", "7", "[1,", "{\"a\" 1}", big};
  for (const std::string& previous : inputs) {
    for (const std::string& input : inputs) {
      ScanResult earlier = scan_document(previous);
      // A failed scan has no tables to hand on. A successful scan of a small nested document takes
      // its place, so every pair still exercises reuse.
      if (!earlier.ok()) earlier = scan_document(std::string_view("[[0,0,0],{\"x\":[]}]"));
      const std::size_t earlier_capacity = earlier->nodes.capacity();
      const ScanResult fresh = scan_document(input);
      // The earlier result's tables are moved in and overwritten. The result must still match the
      // fresh scan in nodes, line starts or error.
      const ScanResult again = scan_document(input, std::move(earlier).value());
      ASSERT_EQ(again.ok(), fresh.ok()) << previous << " then " << input;
      if (!fresh.ok()) {
        EXPECT_EQ(again.error(), fresh.error()) << previous << " then " << input;
        continue;
      }
      EXPECT_EQ(again->nodes, fresh->nodes) << previous << " then " << input;
      EXPECT_EQ(again->line_starts, fresh->line_starts) << previous << " then " << input;
      if (previous == big) {
        // After the big input, the capacity stays the same only when the new input is big too. A
        // short input must drop the oversized reservation.
        EXPECT_EQ(again->nodes.capacity() == earlier_capacity, input == big) << input;
      }
    }
  }
}

TEST(ScanDocument, AcceptsNumberFormsAndLenientStrings) {
  // The scanner checks structure only. Unknown or short escapes, bytes that are not UTF-8, DEL and
  // a backslash before a raw line feed are all accepted here.
  for (const char* input : {"-0", "0.5e-3", "1E+2", "-12.25", "\"\\x\"", "\"\xFF\xFE\"",
                            "\"\\u12\"", "\"\x7F\"", "[\"a\\\nb\"]"}) {
    const ScanResult result = scan_document(std::string_view(input));
    EXPECT_TRUE(result.ok()) << input << ": " << (result.ok() ? "" : result.error().message);
  }
}

TEST(ScanDocument, LineStartsCountWhitespaceLineFeedsOnly) {
  const ScanResult around = scan_document(std::string_view("\n{}\n"));
  ASSERT_TRUE(around.ok());
  EXPECT_EQ(around->line_starts, (std::vector<std::uint32_t>{0, 1, 4}));

  const std::string escaped = "[\"a\\\nb\",\n1]";
  const ScanResult inside = scan_document(escaped);
  ASSERT_TRUE(inside.ok());
  // The escaped line feed at byte 4 lies inside a string, so the scan records no line start for
  // it. line_starts_of_text does not look at strings and enters 5.
  EXPECT_EQ(inside->line_starts, (std::vector<std::uint32_t>{0, 9}));
  EXPECT_EQ(line_starts_of_text(escaped), (std::vector<std::uint32_t>{0, 5, 9}));
}

TEST(ScanDocument, ParseDocumentMatchesScan) {
  const std::string text = "{\"a\": [1, {\"b\": \"c\"}], \"d\": false}\n";
  // parse_document takes the text as a string, while scan_document is given its bytes. Both must
  // build identical tables.
  const ScanResult a = parse_document(text);
  const ScanResult b = scan_document(as_bytes(text));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->nodes, b->nodes);
  EXPECT_EQ(a->line_starts, b->line_starts);
}

TEST(LineStartsOfText, EntersEveryLineFeed) {
  EXPECT_EQ(line_starts_of_text(std::string_view("")), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(line_starts_of_text(std::string_view("a\r\nb\n")),
            (std::vector<std::uint32_t>{0, 3, 5}));
  EXPECT_EQ(line_starts_of_text(std::string_view("\r\r")), (std::vector<std::uint32_t>{0}));

  // Line feeds at every position of a few 64-byte blocks, alone, in pairs and in runs, up to
  // the end of the text, against a plain loop.
  for (std::size_t size = 0; size < 200; size += 7) {
    for (std::size_t first = 0; first < size; ++first) {
      for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{64}, size}) {
        // The filler switches between 'x' and 0x8A with the size, so only an exact '\n' byte may
        // count as a line feed. Sizes grow by 7 up to 196, so runs cross 64-byte block edges.
        std::string text(size, size % 2 == 0 ? 'x' : '\x8a');  // 0x8A is 0x80 | '\n'
        // A step equal to size leaves a single line feed at first.
        for (std::size_t at = first; at < size; at += step) text[at] = '\n';
        std::vector<std::uint32_t> want{0};
        for (std::size_t i = 0; i < size; ++i) {
          if (text[i] == '\n') want.push_back(static_cast<std::uint32_t>(i + 1));
        }
        ASSERT_EQ(line_starts_of_text(text), want) << testing::PrintToString(text);
      }
    }
  }
}

// The line is the 1-based index of the last start at or below the offset, and the column is the
// offset minus that start, plus 1. Offsets past the last start stay on the last line. An empty
// table behaves like a single start at 0, so offset 7 is column 8.
TEST(LineColumnOf, FindsLastStartAtOrBelow) {
  const std::vector<std::uint32_t> starts{0, 4, 9};
  EXPECT_EQ(line_column_of(starts, 0).line, 1u);
  EXPECT_EQ(line_column_of(starts, 4).line, 2u);
  EXPECT_EQ(line_column_of(starts, 4).column, 1u);
  EXPECT_EQ(line_column_of(starts, 8).column, 5u);
  EXPECT_EQ(line_column_of(starts, 100).line, 3u);
  EXPECT_EQ(line_column_of({}, 7).column, 8u);
}

TEST(FormatFromName, ChoosesByEnding) {
  const std::vector<std::pair<std::string, DocumentFormat>> cases = {
      {"", DocumentFormat::json},          {"data.NDJSON", DocumentFormat::ndjson},
      {"x.JsonL", DocumentFormat::jsonl},  {"a.jsonl.json", DocumentFormat::json},
      {".ndjson", DocumentFormat::ndjson}, {".jsonl", DocumentFormat::jsonl},
      {"ndjson", DocumentFormat::json},    {"/tmp/Log.NdJson", DocumentFormat::ndjson},
      {"notes.txt", DocumentFormat::json},
  };
  // The final ending alone decides, with case ignored, and it must include the dot. "a.jsonl.json"
  // and the bare "ndjson" are json, while ".ndjson" is ndjson. Empty or other names fall back to
  // json.
  for (const auto& [name, format] : cases) EXPECT_EQ(format_from_name(name), format) << name;
  EXPECT_EQ(format_name(DocumentFormat::ndjson), "ndjson");
  EXPECT_EQ(kind_name(NodeKind::boolean), "boolean");
}

}  // namespace
}  // namespace dravik
