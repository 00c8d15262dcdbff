// JSON Lines: the record index, cells and fields.
#include "dravik/jsonl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravik {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reduces a record to its byte span in the whole text and a flag for whether it carries an error,
// so that a whole index result can be compared with a single equality.
struct Range {
  std::uint32_t start;
  std::uint32_t end;
  bool has_error;
  friend bool operator==(const Range&, const Range&) = default;
};

// Besides flattening the records, this checks that each record's ordinal equals its position in
// the vector. Ordinals therefore count only emitted records, and blank lines take none: "{}\n\n{}"
// gives ordinals 0 and 1.
std::vector<Range> ranges(const std::vector<JsonlRecord>& records) {
  std::vector<Range> out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].ordinal, i);
    out.push_back({records[i].start, records[i].end, records[i].error.has_value()});
  }
  return out;
}

struct IndexCase {
  std::string name;
  std::string text;
  std::vector<Range> records;
  // Only the case name is printed, so a failure names the case instead of dumping raw text that
  // may hold control bytes.
  friend void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }
};

class JsonlIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(JsonlIndexTest, Records) {
  EXPECT_EQ(ranges(index_json_lines(GetParam().text)), GetParam().records);
}

// Spans leave out the line break but keep surrounding spaces: "  [1]  " spans 13 to 20. In
// "{}\r\n[]\r" the first line ends at 2, and the second starts at 4 and ends at 6 without its CR.
// "1\r\r\n" ends at 2, so only one CR is removed. Space, tab, form feed and CR count as blank. A
// vertical tab or the two bytes C2 A0 make a line a record with an error.
INSTANTIATE_TEST_SUITE_P(
    Jsonl, JsonlIndexTest,
    ::testing::ValuesIn(std::vector<IndexCase>{
        {"Empty", "", {}},
        {"OnlyBlankLines", " \t\n\f\r\n\r\n  ", {}},
        {"BlankLineInBetween", "{}\n\n{}", {{0, 2, false}, {4, 6, false}}},
        {"TrailingLineFeedMakesNoRecord", "1\n2\n", {{0, 1, false}, {2, 3, false}}},
        {"CrLfExcluded", "{}\r\n[]\r", {{0, 2, false}, {4, 6, false}}},
        {"OnlyOneCarriageReturnTakenOff", "1\r\r\n", {{0, 2, false}}},
        {"VerticalTabIsNotBlank", "\v\n1", {{0, 1, true}, {2, 3, false}}},
        {"NoBreakSpaceIsNotBlank", "\xC2\xA0", {{0, 2, true}}},
        {"BadLinesKeepTheirPlace",
         "{\"a\":1}\nnope\n  [1]  ",
         {{0, 7, false}, {8, 12, true}, {13, 20, false}}},
    }),
    [](const auto& info) { return info.param.name; });

TEST(JsonlIndexTest, ErrorPositionsAreRelativeToTheLine) {
  const std::vector<JsonlRecord> records = index_json_lines("{}\n\n   \n[1,2\n");
  ASSERT_EQ(records.size(), 2u);
  ASSERT_TRUE(records[1].error.has_value());
  EXPECT_EQ(*records[1].error, (ParseError{"unexpected end of input inside container", 4, 1, 5}));
  EXPECT_EQ(records[1].ordinal, 1u);
  EXPECT_EQ(records[1].start, 8u);
  EXPECT_EQ(records[1].end, 12u);
}

// Indexes the text, then counts fields over those records, keeping the order in which
// jsonl_field_counts returns them.
std::vector<std::pair<std::string, std::uint64_t>> field_pairs(const std::string& text) {
  const std::vector<JsonlRecord> records = index_json_lines(text);
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const JsonlField& f : jsonl_field_counts(text, records)) out.emplace_back(f.name, f.count);
  return out;
}

// "b" comes before "a" because order follows first appearance, not the alphabet. "a" counts 2
// because the count is the number of records naming it.
TEST(JsonlFieldsTest, OrderOfFirstAppearance) {
  EXPECT_THAT(field_pairs("{\"b\":1,\"a\":2}\n{\"a\":3,\"c\":4}\n"),
              ElementsAre(std::pair<std::string, std::uint64_t>{"b", 1},
                          std::pair<std::string, std::uint64_t>{"a", 2},
                          std::pair<std::string, std::uint64_t>{"c", 1}));
}

TEST(JsonlFieldsTest, SkipsRecordsThatAreNotReadableObjects) {
  // A repeated name counts once; arrays, scan errors and reader failures (an unknown escape,
  // which the scanner lets through) add nothing.
  EXPECT_THAT(field_pairs("{\"a\":1,\"a\":2}\n[{\"x\":1}]\n{\"y\":\n{\"z\":\"\\x\"}\n"
                          "{\"\\u0041\":0}\n"),
              ElementsAre(std::pair<std::string, std::uint64_t>{"a", 1},
                          std::pair<std::string, std::uint64_t>{"A", 1}));
}

// The 2000-record sample counts broken records too. Only 1714 records are readable, and the later
// records that would add more "k" and every "late" are never looked at.
TEST(JsonlFieldsTest, SamplesOnlyTheFirst2000Records) {
  std::string text;
  for (int i = 0; i < 2500; ++i) {
    text += i >= 2000 ? "{\"late\":1,\"k\":1}\n" : (i % 7 == 0 ? "oops\n" : "{\"k\":1}\n");
  }
  // This is 2000/7 rounded up: the multiples of 7 from 0 to 1995 make 286 records.
  const std::uint64_t broken = (2000 + 6) / 7;  // records 0, 7, 14, ... below 2000
  EXPECT_THAT(field_pairs(text),
              ElementsAre(std::pair<std::string, std::uint64_t>{"k", 2000 - broken}));
}

TEST(JsonlFieldsTest, ManyNamesKeepTheirOrderAndCountsAcrossRecords) {
  // A wide first record, then one naming every other of its names in reverse order plus a new
  // one, and names that differ only in their last byte or are prefixes of others.
  constexpr int kWide = 5000;
  // The first record names "" and then k0 to k4999, all with value 0.
  std::string text = "{\"\":0";
  for (int i = 0; i < kWide; ++i) text.append(",\"k").append(std::to_string(i)).append("\":0");
  text += "}\n{\"new\":0";
  // The second record starts with "new" and then names the odd-numbered names from k4999 down, so
  // odd names count 2 and even names count 1. The names keep their first-record order whatever
  // order they are seen in again.
  for (int i = kWide - 1; i >= 0; i -= 2) {
    text.append(",\"k").append(std::to_string(i)).append("\":1");
  }
  // "" comes last in the second record but stays first with a count of 2. "new" comes after every
  // k name, since it first appears in the second record.
  text += ",\"\":1}\n";
  const auto fields = field_pairs(text);
  // The count is "", the 5000 k names, and "new".
  ASSERT_EQ(fields.size(), kWide + 2u);
  EXPECT_EQ(fields[0], (std::pair<std::string, std::uint64_t>{"", 2}));
  for (int i = 0; i < kWide; ++i) {
    EXPECT_EQ(fields[i + 1].first, std::string("k").append(std::to_string(i)));
    EXPECT_EQ(fields[i + 1].second, i % 2 == 1 ? 2u : 1u) << i;
  }
  EXPECT_EQ(fields[kWide + 1], (std::pair<std::string, std::uint64_t>{"new", 1}));
}

// Expects the line to give exactly one record and one cell per column. When no record is found it
// returns empty so that records[0] is never read. valid is written only when a pointer is passed.
std::vector<std::optional<std::string>> cells_of(const std::string& line,
                                                 const std::vector<std::string>& columns,
                                                 bool* valid = nullptr) {
  const std::vector<JsonlRecord> records = index_json_lines(line);
  EXPECT_EQ(records.size(), 1u);
  if (records.empty()) return {};
  JsonlCells cells = jsonl_record_cells(line, records[0], columns);
  EXPECT_EQ(cells.cells.size(), columns.size());
  if (valid) *valid = cells.valid;
  return cells.cells;
}

// Containers show their element or key count, with no singular form ("[ 1 items ]"). Numbers keep
// their source spelling, as "1.50" shows, except that -0 shows as "0". Strings are unescaped and
// unquoted. Column lookup is case-sensitive, so "Name" misses "name", and unknown columns give
// nullopt.
TEST(JsonlCellsTest, DisplayTexts) {
  const std::string line =
      R"({"arr":[1,2,3],"obj":{},"one":[0],"num":1.50,"neg":-0,"str":"say \"hi\"",)"
      R"("t":true,"f":false,"n":null,"name":"x"})";
  bool valid = false;
  EXPECT_THAT(
      cells_of(line, {"arr", "obj", "one", "num", "neg", "str", "t", "f", "n", "Name", "missing"},
               &valid),
      ElementsAre("[ 3 items ]", "{ 0 keys }", "[ 1 items ]", "1.50", "0", "say \"hi\"", "true",
                  "false", "null", std::nullopt, std::nullopt));
  EXPECT_TRUE(valid);
}

// s120 is 119 x's plus "é", which is 120 characters but 121 bytes, and it is kept whole. The cut
// therefore counts characters, not bytes. s121 keeps its first 120 characters and gains U+2026.
TEST(JsonlCellsTest, LongTextsCutAfter120Characters) {
  const std::string s120 = std::string(119, 'x') + "\u00e9";
  const std::string s121 = s120 + "y";
  EXPECT_THAT(cells_of("{\"a\":\"" + s120 + "\",\"b\":\"" + s121 + "\"}", {"a", "b"}),
              ElementsAre(s120, s120 + "\u2026"));
}

struct ValidityCase {
  std::string name;
  std::string line;
  bool valid;
  friend void PrintTo(const ValidityCase& c, std::ostream* os) { *os << c.name; }
};

class JsonlValidityTest : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(JsonlValidityTest, CellsAreAbsentUnlessAnObjectReads) {
  // Starting from the opposite of the expected value shows that cells_of really wrote the flag.
  bool valid = !GetParam().valid;
  EXPECT_THAT(cells_of(GetParam().line, {"a", "b"}, &valid),
              ElementsAre(std::nullopt, std::nullopt));
  EXPECT_EQ(valid, GetParam().valid);
}

// Every case leaves both cells absent. valid separates text that reads but gives no cell (an
// array, a string, an object without the columns) from text that fails. The unknown escape and the
// invalid byte get past the scanner, but the reader rejects them, as it rejects 128 levels of
// nesting.
INSTANTIATE_TEST_SUITE_P(Jsonl, JsonlValidityTest,
                         ::testing::ValuesIn(std::vector<ValidityCase>{
                             {"Array", R"([{"a":1}])", true},
                             {"String", R"("a")", true},
                             {"ObjectWithoutTheColumns", R"({"c":1})", true},
                             {"ScanError", R"({"a":1)", false},
                             {"UnknownEscape", R"({"a":"\x"})", false},
                             {"InvalidUtf8", "{\"a\":\"\xFF\"}", false},
                             {"TooDeep", std::string(128, '[') + std::string(128, ']'), false},
                         }),
                         [](const auto& info) { return info.param.name; });

TEST(JsonlCellsTest, NoColumns) {
  bool valid = false;
  // With no columns, the cell list is empty, yet the record still counts as a readable object.
  EXPECT_THAT(cells_of("{\"a\":1}", {}, &valid), IsEmpty());
  EXPECT_TRUE(valid);
}

}  // namespace
}  // namespace dravik
