// "format_document", "export_query" and "save_text" through the handler.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/format_commands.h"
#include "json/value.h"
#include "json/writer.h"
#include "test_support.h"

namespace larkspan {
namespace {

namespace fs = std::filesystem;
using testing::CommandTest;
using testing::json_quote;
using testing::read_file;

// The text of a text reply (a JSON string).
std::string text_of(const std::string& reply) {
  // Parses the reply as a JSON document; a reply that is not a JSON string records a test failure
  // and gives back an empty text, so the test goes on and reports its own mismatch as well.
  auto doc = json::read(reply);
  if (!doc.ok() || !doc->root().is_string()) {
    ADD_FAILURE() << "not a string reply: " << reply;
    return {};
  }
  return std::string(doc->root().as_string());
}

// Helpers that write each command's arguments as JSON by hand; format and exported unwrap the
// string reply with text_of, the _error helpers hand back what err answers, and save keeps the
// whole Reply.
class FormatTest : public CommandTest {
 protected:
  std::string format(std::uint32_t id, bool pretty) {
    return text_of(ok("format_document", "{\"id\":" + std::to_string(id) +
                                             ",\"pretty\":" + (pretty ? "true" : "false") + "}"));
  }
  // Always asks for the pretty form, since the errors tested here come before any formatting.
  std::string format_error(std::uint32_t id) {
    return err("format_document", "{\"id\":" + std::to_string(id) + ",\"pretty\":true}");
  }
  std::string exported(std::uint32_t id, std::string_view expr, std::string_view form) {
    return text_of(ok("export_query", "{\"id\":" + std::to_string(id) +
                                          ",\"expr\":" + json_quote(expr) +
                                          ",\"format\":" + json_quote(form) + "}"));
  }
  // The format is fixed at json, so only the document and the expression vary between error cases.
  std::string export_error(std::uint32_t id, std::string_view expr) {
    return err("export_query", "{\"id\":" + std::to_string(id) + ",\"expr\":" + json_quote(expr) +
                                   ",\"format\":\"json\"}");
  }
  // Returns the whole Reply so that a test can check ok(), value() or error() itself.
  Reply save(std::string_view path, std::string_view contents) {
    return call("save_text",
                "{\"path\":" + json_quote(path) + ",\"contents\":" + json_quote(contents) + "}");
  }
};

TEST_F(FormatTest, PrettyAndCompactForms) {
  const std::uint32_t id = open_text("{ \"a\" : [1, 2], \"b\" : { } }");
  EXPECT_EQ(format(id, true),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"b\": {}\n"
            "}");
  // The compact form drops all white space, and an empty object stays "{}".
  EXPECT_EQ(format(id, false), R"({"a":[1,2],"b":{}})");
}

TEST_F(FormatTest, NumbersAndStringsAsTheValueHoldsThem) {
  const std::uint32_t id =
      open_text(R"([1E+2, 1.50, 123456789012345678901234567890, -0, -0.0, "\u00e9\/\u001f\t"])");
  EXPECT_EQ(format(id, false),
            "[1E+2,1.50,123456789012345678901234567890,0,-0.0,\"\xc3\xa9/\\u001f\\t\"]");
}

TEST_F(FormatTest, OnlyOneJsonValueCanBeFormatted) {
  // Two records in a .jsonl file are not one JSON value, so formatting fails while parsing.
  const std::uint32_t records = open_text("{\"a\":1}\n{\"a\":2}\n", "log.jsonl");
  EXPECT_TRUE(format_error(records).starts_with("could not parse document for query: "));
  // A .jsonl file with a single record formats like a .json file.
  const std::uint32_t record = open_text("{\"a\":1}\n", "one.jsonl");
  EXPECT_EQ(format(record, false), R"({"a":1})");
  EXPECT_EQ(format_error(99), "unknown document id");
  // With the documents lock poisoned, the call fails with this text even for a document that
  // exists.
  state_.documents.poison();
  EXPECT_EQ(format_error(record), "state lock poisoned");
}

TEST_F(FormatTest, SizeLimitAppliesOnlyBeforeTheValueIsBuilt) {
  // 98 spaces plus "[]" make 100 bytes, exactly at the limit; 99 plus 2 make 101, one over. The
  // limit is set after both files are opened, so it is checked when format_document runs.
  const std::string text(100, ' ');  // 100 bytes: whitespace around a value
  const std::uint32_t at_limit = open_file("at.json", text.substr(0, 98) + "[]");
  const std::uint32_t over = open_file("over.json", text.substr(0, 99) + "[]");
  EXPECT_EQ(ok("set_query_limit", R"({"bytes":100})"), "null");
  EXPECT_EQ(format(at_limit, false), "[]");
  // 101 bytes is reported in whole megabytes, so both sizes read as 0 MB.
  EXPECT_EQ(format_error(over),
            "document is 0 MB; in-memory query/diff is limited to 0 MB (raise it in Settings)");
  EXPECT_EQ(ok("set_query_limit", R"({"bytes":1})"), "null");
  // A limit of 1 byte no longer stops at_limit, because its value was built by the first format
  // call.
  EXPECT_EQ(format(at_limit, true), "[]");  // cached
}

// The JSON form keeps each row's source text; the lines form drops the white space between its
// tokens, so that each row takes one line.
TEST_F(FormatTest, ExportForms) {
  const std::uint32_t id = open_text("{\"items\": [ {\"a\": 1},\n  {\"b\":\n    \"\\u00e9\"} ]}");
  const std::string first = "{\"a\": 1}";
  const std::string second = "{\"b\":\n    \"\\u00e9\"}";
  const std::string lines = "{\"a\":1}\n{\"b\":\"\\u00e9\"}";
  EXPECT_EQ(exported(id, "$.items[*]", "json"), "[\n" + first + ",\n" + second + "\n]");
  EXPECT_EQ(exported(id, "$.items[*]", "jsonl"), lines);
  EXPECT_EQ(exported(id, "$.items[*]", "ndjson"), lines);
  // Format names are matched as written: "JSONL" gets the JSON form, not the lines form.
  EXPECT_EQ(exported(id, "$.items[*]", "JSONL"), "[\n" + first + ",\n" + second + "\n]");
  // With no match the JSON form still writes its brackets and two line breaks, and the lines form
  // is empty.
  EXPECT_EQ(exported(id, "$.none", "json"), "[\n\n]");
  EXPECT_EQ(exported(id, "$.none", "jsonl"), "");
}

// A pretty-printed document (CR LF line ends, tabs, strings holding white space and escapes):
// every line of its lines export is one JSON text equal to the matched value, its strings and
// numbers as the source writes them.
TEST_F(FormatTest, LinesExportOfAPrettyDocumentIsJsonLines) {
  const std::string text =
      "{\r\n"
      "  \"paths\": {\r\n"
      "    \"/pets\": {\r\n"
      "      \"get\": {\r\n"
      "        \"summary\": \"List  all \\\"pets\\\"\\n\",\r\n"
      "        \"tags\": [\r\n"
      "\t\t\"a b\",\r\n"
      "\t\t\"\\u00e9\\/\\\\\"\r\n"
      "        ],\r\n"
      "        \"limit\": 1.50E+2,\r\n"
      "        \"deep\": [ [ ], { }, [ -0 , null ] ]\r\n"
      "      }\r\n"
      "    },\r\n"
      "    \"/pets/{id}\": { \"get\": { \"summary\" : \"One pet\" } }\r\n"
      "  }\r\n"
      "}\r\n";
  const std::uint32_t id = open_text(text);
  // "$..get" matches the two "get" objects, in document order.
  const std::string lines = exported(id, "$..get", "jsonl");
  auto doc = json::read(text);
  ASSERT_TRUE(doc.ok());
  // paths is the "paths" object; value_at(0) of each of its members is that path's "get" object.
  const json::Value paths = doc->root().value_at(0);
  const json::Value want[] = {paths.value_at(0).value_at(0), paths.value_at(1).value_at(0)};
  std::vector<std::string> got;
  // Splits on '\n'; the last piece runs to the end, so a trailing line break would add an empty
  // line and fail the size check below.
  for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
    end = lines.find('\n', start);
    got.push_back(lines.substr(start, end == std::string::npos ? end : end - start));
  }
  ASSERT_EQ(got.size(), std::size(want)) << lines;
  for (std::size_t i = 0; i < got.size(); ++i) {
    auto line = json::read(got[i]);
    ASSERT_TRUE(line.ok()) << got[i];
    // Comparing through to_compact checks each line is the same value whatever its spelling; the
    // exact strings below check the spelling itself.
    EXPECT_EQ(json::to_compact(line->root()), json::to_compact(want[i]));
  }
  // The CR LFs, tabs and spaces between tokens are gone, while the spaces inside strings, every
  // escape, 1.50E+2 and -0 stay as the source writes them.
  EXPECT_EQ(got[0],
            R"({"summary":"List  all \"pets\"\n","tags":["a b","\u00e9\/\\"],"limit":1.50E+2,)"
            R"("deep":[[],{},[-0,null]]})");
  EXPECT_EQ(got[1], R"({"summary":"One pet"})");
}

TEST_F(FormatTest, ExportErrors) {
  const std::uint32_t record = open_text("{\"a\":1}\n", "one.jsonl");
  EXPECT_EQ(export_error(record, "$"), "document has no parsed tree");
  const std::uint32_t id = open_text("[1]");
  EXPECT_TRUE(export_error(id, "$[").starts_with("invalid JSONPath: "));
  EXPECT_EQ(export_error(99, "$"), "unknown document id");
  EXPECT_EQ(err("export_query", R"({"id":0,"expr":"$"})"),
            "invalid args `format` for command `export_query`: command export_query missing "
            "required key format");
}

// The formatted text and the export can go straight into a file or onto the clipboard; the
// page then gets null instead of the text.
TEST_F(FormatTest, TextsGoToAFileOrTheClipboardInstead) {
  const std::uint32_t id = open_text("{ \"a\" : [1, 2] }");
  const std::string pretty = "{\n  \"a\": [\n    1,\n    2\n  ]\n}";
  // Filled with 1000 bytes first, so each shorter write shows the file is replaced whole rather
  // than overwritten at its start.
  const fs::path target = dir_.write("out.json", std::string(1000, 'x'));
  const std::string to_file = ",\"path\":" + json_quote(target.string()) + "}";
  struct Case {
    std::string command, args, text;
  };
  // Each args string lacks its closing brace, so that the target keys can be appended; "id":0
  // holds because of the assertion below.
  const Case cases[] = {
      {"format_document", R"({"id":0,"pretty":true)", pretty},
      {"format_document", R"({"id":0,"pretty":false)", R"({"a":[1,2]})"},
      {"export_query", R"({"id":0,"expr":"$.a[*]","format":"jsonl")", "1\n2"},
  };
  ASSERT_EQ(id, 0u);
  for (const Case& c : cases) {
    EXPECT_EQ(ok(c.command, c.args + to_file), "null") << c.args;
    EXPECT_EQ(read_file(target), c.text) << c.args;
    EXPECT_EQ(ok(c.command, c.args + R"(,"clipboard":true})"), "null") << c.args;
    EXPECT_EQ(app_.clipboard(), c.text) << c.args;
    // Absent or null targets keep the text reply.
    EXPECT_EQ(text_of(ok(c.command, c.args + R"(,"path":null,"clipboard":false})")), c.text);
  }
}

// A text of megabytes goes into the file in pieces: the file holds exactly the text
// that the reply would carry.
TEST_F(FormatTest, ALargeTextReachesTheFileWhole) {
  std::string text = "[";
  // 60,000 records make a formatted text above 1 MiB in both forms.
  for (int i = 0; i < 60'000; ++i) {
    text += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + R"(,"tags":["a","\u00e9"]})";
  }
  text += "]";
  const std::uint32_t id = open_text(text);
  const fs::path target = dir_.path() / "large.json";
  for (const bool pretty : {true, false}) {
    const std::string head =
        "{\"id\":" + std::to_string(id) + ",\"pretty\":" + (pretty ? "true" : "false");
    const std::string reply = text_of(ok("format_document", head + "}"));
    ASSERT_GT(reply.size(), std::size_t{1} << 20);  // more than one piece
    EXPECT_EQ(ok("format_document", head + ",\"path\":" + json_quote(target.string()) + "}"),
              "null");
    // A plain comparison instead of EXPECT_EQ, so that a mismatch does not print megabytes.
    EXPECT_TRUE(read_file(target) == reply) << "pretty " << pretty;
  }
}

TEST_F(FormatTest, TargetErrorsComeBeforeAnyWork) {
  const std::uint32_t id = open_text("[1]");
  const std::string head = "{\"id\":" + std::to_string(id) + ",\"pretty\":true,";
  // A path of only white space counts as empty.
  EXPECT_EQ(err("format_document", head + R"("path":"  "})"), "empty path");
  EXPECT_EQ(err("format_document", head + R"("path":7})"),
            "invalid args `path` for command `format_document`: invalid type: integer `7`, "
            "expected a string");
  EXPECT_EQ(err("format_document", head + R"("clipboard":"yes"})"),
            "invalid args `clipboard` for command `format_document`: invalid type: string "
            "\"yes\", expected a boolean");
  // Document 9 does not exist, yet the answer is "empty path": the target is checked before the
  // document is looked up.
  EXPECT_EQ(err("format_document", "{\"id\":9,\"pretty\":true,\"path\":\" \"}"), "empty path");
  EXPECT_EQ(err("format_document",
                head + "\"path\":" + json_quote((dir_.path() / "missing" / "x").string()) + "}"),
            "could not save file: No such file or directory (os error 2)");
  // None of the failing calls reached the clipboard.
  EXPECT_FALSE(app_.clipboard().has_value());
}

TEST_F(FormatTest, SaveWritesExactlyTheContents) {
  const fs::path target = dir_.write("out.json", std::string(1000, 'x'));
  ASSERT_TRUE(save(target.string(), "{\"\xc3\xa9\": 1}").ok());
  EXPECT_EQ(read_file(target), "{\"\xc3\xa9\": 1}");
  EXPECT_EQ(save(target.string(), "").value(), "null");
  EXPECT_EQ(read_file(target), "");
  // A leading space is part of the name.
  ASSERT_TRUE(save((dir_.path() / " spaced").string(), "s").ok());
  EXPECT_EQ(read_file(dir_.path() / " spaced"), "s");
  // Nothing but the two files is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
}

TEST_F(FormatTest, SaveKeepsPermissionsAndFollowsLinks) {
  // The target is set to 0600 so that the check below shows the save kept the mode instead of
  // giving the file a fresh one.
  const fs::path target = dir_.write("real.json", "old");
  fs::permissions(target, fs::perms(0600));
  const fs::path link = dir_.path() / "link.json";
  fs::create_symlink("real.json", link);
  ASSERT_TRUE(save(link.string(), "new").ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));

  // A link whose target does not exist yet creates that target rather than replacing the link.
  const fs::path dangling = dir_.path() / "dangling.json";
  fs::create_symlink("created.json", dangling);
  ASSERT_TRUE(save(dangling.string(), "made").ok());
  EXPECT_EQ(read_file(dir_.path() / "created.json"), "made");
}

TEST_F(FormatTest, SpecialFilesAreWrittenInPlaceWithoutWaiting) {
  // /dev/null takes the contents without being replaced.
  ASSERT_TRUE(save("/dev/null", "discarded").ok());
  const fs::path pipe = dir_.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  // No reader: refused at once instead of blocking.
  EXPECT_EQ(save(pipe.string(), "x").error(),
            "could not save file: No such device or address (os error 6)");
  EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(FormatTest, NewFilesGetTheUsualPermissions) {
  // With umask 022 a new file made with mode 0666 gets 0666 & ~022 = 0644; the old umask is
  // restored before the check so a failure cannot leak it.
  const mode_t old = ::umask(022);
  const fs::path target = dir_.path() / "new.json";
  ASSERT_TRUE(save(target.string(), "1").ok());
  ::umask(old);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
}

// Access rules need a user they apply to: as root the child process becomes nobody first.
TEST_F(FormatTest, SaveRespectsAccessRules) {
  // locked (0555) refuses new files, but writable inside it (0666) can still be written in place;
  // read-only (0444) sits in a 0777 folder, so only the file's own mode refuses it.
  const fs::path locked = dir_.path() / "locked";
  fs::create_directory(locked);
  const fs::path writable = dir_.write("locked/writable.json", "old contents");
  fs::create_directory(dir_.path() / "open");
  fs::permissions(dir_.path() / "open", fs::perms(0777));
  const fs::path read_only = dir_.write("open/read-only.json", "keep");
  fs::permissions(writable, fs::perms(0666));
  fs::permissions(read_only, fs::perms(0444));
  fs::permissions(locked, fs::perms(0555));
  // The threadsafe style runs the death test in a freshly started child, and the child's uid
  // change does not touch this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        // A folder that refuses new files: the file itself is written in place.
        const bool in_place = save(writable.string(), "new").ok() && read_file(writable) == "new";
        const bool refused = save(read_only.string(), "x").error() ==
                                 "could not save file: Permission denied (os error 13)" &&
                             read_file(read_only) == "keep" &&
                             save((locked / "fresh.json").string(), "x").error() ==
                                 "could not save file: Permission denied (os error 13)";
        std::_Exit(in_place && refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Gives locked its write bit back so the test folder can be removed afterwards.
  fs::permissions(locked, fs::perms(0755));
}

TEST_F(FormatTest, SaveErrors) {
  dir_.write("file", "x");
  fs::create_directory(dir_.path() / "folder");
  // The third case is U+3000 (ideographic space) followed by a tab, which also counts as empty;
  // the NUL case is refused before any file is touched.
  const std::pair<std::string, std::string> cases[] = {
      {"", "empty path"},
      {"   ", "empty path"},
      {"\xe3\x80\x80\t", "empty path"},
      {(dir_.path() / "a").string() + std::string(1, '\0') + "b",
       "could not save file: file name contained an unexpected NUL byte"},
      {(dir_.path() / "missing" / "x.json").string(),
       "could not save file: No such file or directory (os error 2)"},
      {(dir_.path() / "file" / "x.json").string(),
       "could not save file: Not a directory (os error 20)"},
      {(dir_.path() / "folder").string(), "could not save file: Is a directory (os error 21)"},
  };
  for (const auto& [path, error] : cases) {
    auto reply = save(path, "data");
    ASSERT_FALSE(reply.ok()) << path;
    EXPECT_EQ(reply.error(), error);
  }
  // The failed save below "file" left its contents alone.
  EXPECT_EQ(read_file(dir_.path() / "file"), "x");
  EXPECT_EQ(err("save_text", R"({"path":"x"})"),
            "invalid args `contents` for command `save_text`: command save_text missing "
            "required key contents");
}

}  // namespace
}  // namespace larkspan
