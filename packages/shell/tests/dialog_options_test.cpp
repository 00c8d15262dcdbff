// Dialog options and replies.
#include "shell/dialog_options.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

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

TEST(DialogOptions, Replies) {
  EXPECT_EQ(open_dialog_reply({}, true), "null");
  EXPECT_EQ(open_dialog_reply({"/a \"b\".json"}, false), R"("/a \"b\".json")");
  EXPECT_EQ(open_dialog_reply({"/a", "/b"}, true), R"(["/a","/b"])");
  EXPECT_EQ(save_dialog_reply(std::nullopt), "null");
  EXPECT_EQ(save_dialog_reply(std::string("/x.json")), R"("/x.json")");
}

}  // namespace
}  // namespace shell
