// Dialog options and replies.
#include "shell/dialog_options.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// The unknown member "extra" is ignored. Each extension becomes a "*."-prefixed pattern, except
// "*", which stays as it is. An empty object yields the defaults, with multiple false.
TEST(DialogOptions, OpenOptions) {
  auto o = parse_open_options(
      R"({"multiple":true,"filters":[{"name":"JSON","extensions":["json","jsonl"]},)"
      R"({"name":"All files","extensions":["*"]}],"title":"Open","extra":1})");
  ASSERT_TRUE(o) << o.error();
  EXPECT_TRUE(o->multiple);
  EXPECT_FALSE(o->directory);
  EXPECT_EQ(o->title, "Open");
  ASSERT_EQ(o->filters.size(), 2u);
  EXPECT_EQ(filter_patterns(o->filters[0]), (std::vector<std::string>{"*.json", "*.jsonl"}));
  EXPECT_EQ(filter_patterns(o->filters[1]), (std::vector<std::string>{"*"}));

  auto empty = parse_open_options("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->multiple);
}

// An empty expected error checks only the "invalid options: " prefix, leaving the exact text for
// invalid JSON unpinned. Save options refuse a numeric defaultPath, and message options refuse a
// missing "message" or an unknown kind such as "loud".
TEST(DialogOptions, MalformedOptionsAreRefused) {
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  const Case cases[] = {
      {"not json", ""},
      {"[1]", "invalid options: expected an object"},
      {R"({"multiple":"yes"})", "invalid options: `multiple` must be a boolean"},
      {R"({"filters":{}})", "invalid options: `filters` must be an array"},
      {R"({"filters":[{"name":"x"}]})",
       "invalid options: `filters` must be objects with a name and a list of extensions"},
      {R"({"filters":[{"name":"x","extensions":[1]}]})",
       "invalid options: `filters` must be extensions as strings"},
  };
  for (const auto& c : cases) {
    auto o = parse_open_options(c.json);
    ASSERT_FALSE(o) << c.json;
    if (!c.error.empty()) {
      EXPECT_EQ(o.error(), c.error);
    } else {
      EXPECT_TRUE(o.error().starts_with("invalid options: ")) << o.error();
    }
  }
  EXPECT_FALSE(parse_save_options(R"({"defaultPath":3})"));
  EXPECT_FALSE(parse_message_options("{}"));
  EXPECT_FALSE(parse_message_options(R"({"message":"x","kind":"loud"})"));
}

TEST(DialogOptions, MessageAndSaveOptions) {
  auto m = parse_message_options(R"({"message":"Could not open\n\nbad","kind":"error"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->message, "Could not open\n\nbad");
  EXPECT_EQ(m->kind, MessageKind::error);
  auto s = parse_save_options(R"({"defaultPath":"pasted-1.json"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->default_path, "pasted-1.json");
}

// Joins texts by appending (GCC 12 warns falsely on chains of operator+ over literals).
template <typename... Parts>
std::string cat(const Parts&... parts) {
  // The fold expression appends the parts left to right into one string.
  std::string out;
  (out.append(parts), ...);
  return out;
}

// Keeps only success or the error text of a Result, so parsers returning different option types
// fit one function-pointer type.
template <typename T>
support::Status status_of(const support::Result<T>& result) {
  if (!result) return support::error(result.error());
  return {};
}

TEST(DialogOptions, OversizedTextsAreRefusedAtTheirLimit) {
  using Parse = support::Status (*)(const std::string&);
  // The lambdas capture nothing, so each converts to the plain function pointer Parse.
  const Parse open = [](const std::string& j) { return status_of(parse_open_options(j)); };
  const Parse save = [](const std::string& j) { return status_of(parse_save_options(j)); };
  const Parse message = [](const std::string& j) { return status_of(parse_message_options(j)); };
  // str(n) is a JSON string of n 'x' characters; str(3) gives "xxx" in quotes.
  auto str = [](std::size_t n) { return cat("\"", std::string(n, 'x'), "\""); };
  // Builds {"filters":[...]} from count copies of one filter: a name of name bytes and exts
  // extensions of ext bytes each. filters(2,1,1,1) gives two copies of
  // {"name":"x","extensions":["x"]}.
  auto filters = [&](std::size_t count, std::size_t name, std::size_t exts, std::size_t ext) {
    std::string f = cat("{\"name\":", str(name), ",\"extensions\":[");
    // The i ? "," : "" choice puts commas only between items, never before the first.
    for (std::size_t i = 0; i < exts; ++i) f = cat(f, i ? "," : "", str(ext));
    f = cat(f, "]}");
    std::string all = "{\"filters\":[";
    for (std::size_t i = 0; i < count; ++i) all = cat(all, i ? "," : "", f);
    return cat(all, "]}");
  };
  struct Case {
    Parse parse;
    std::string at_limit;  // accepted
    std::string over;      // refused with `error`
    std::string error;
  };
  // Each case pairs an input exactly at a limit with one a single unit over it. The limits, read
  // from the error texts, are 16384 message bytes, 1024 title bytes, 4096 path bytes, 32 filters,
  // 256 name bytes, 64 extensions and 64 extension bytes. The last case instead checks the
  // 1048576-byte limit on the whole input.
  const Case cases[] = {
      {message, cat("{\"message\":", str(kMaxMessageBytes), "}"),
       cat("{\"message\":", str(kMaxMessageBytes + 1), "}"),
       "invalid options: `message` is longer than 16384 bytes"},
      {message, cat("{\"message\":\"m\",\"title\":", str(kMaxTitleBytes), "}"),
       cat("{\"message\":\"m\",\"title\":", str(kMaxTitleBytes + 1), "}"),
       "invalid options: `title` is longer than 1024 bytes"},
      {open, cat("{\"title\":", str(kMaxTitleBytes), "}"),
       cat("{\"title\":", str(kMaxTitleBytes + 1), "}"),
       "invalid options: `title` is longer than 1024 bytes"},
      {save, cat("{\"defaultPath\":", str(kMaxPathBytes), "}"),
       cat("{\"defaultPath\":", str(kMaxPathBytes + 1), "}"),
       "invalid options: `defaultPath` is longer than 4096 bytes"},
      {open, filters(kMaxFilters, 1, 1, 1), filters(kMaxFilters + 1, 1, 1, 1),
       "invalid options: `filters` holds more than 32 filters"},
      {save, filters(1, kMaxFilterNameBytes, 1, 1), filters(1, kMaxFilterNameBytes + 1, 1, 1),
       "invalid options: a filter's name is longer than 256 bytes"},
      {open, filters(1, 1, kMaxExtensions, 1), filters(1, 1, kMaxExtensions + 1, 1),
       "invalid options: a filter holds more than 64 extensions"},
      {open, filters(1, 1, 1, kMaxExtensionBytes), filters(1, 1, 1, kMaxExtensionBytes + 1),
       "invalid options: a filter's extension is longer than 64 bytes"},
      // A 5 MB message is refused before it is even read.
      {message, "{\"message\":\"m\"}", cat("{\"message\":", str(5'000'000), "}"),
       "invalid options: longer than 1048576 bytes"},
  };
  // ASSERT stops the case before error() is read from a result that did not fail.
  for (const Case& c : cases) {
    const auto accepted = c.parse(c.at_limit);
    EXPECT_TRUE(accepted) << c.error << ": " << accepted.error();
    const auto refused = c.parse(c.over);
    ASSERT_FALSE(refused) << c.error;
    EXPECT_EQ(refused.error(), c.error);
  }
}

// With multiple true, the paths come back as a JSON array. With multiple false, the single path is
// a JSON string with its quotes escaped. No path gives "null", as does a save reply without one.
TEST(DialogOptions, Replies) {
  EXPECT_EQ(open_dialog_reply({}, true), "null");
  EXPECT_EQ(open_dialog_reply({"/a \"b\".json"}, false), R"("/a \"b\".json")");
  EXPECT_EQ(open_dialog_reply({"/a", "/b"}, true), R"(["/a","/b"])");
  EXPECT_EQ(save_dialog_reply(std::nullopt), "null");
  EXPECT_EQ(save_dialog_reply(std::string("/x.json")), R"("/x.json")");
}

}  // namespace
}  // namespace shell
