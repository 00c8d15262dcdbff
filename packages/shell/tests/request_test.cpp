// Launch keys, request checks, URI lists and the bridge script.
#include "shell/request.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

LaunchKey fixed_key() {
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return LaunchKey::from_bytes(bytes);
}

TEST(LaunchKey, GeneratedKeysAreHexAndDiffer) {
  auto a = LaunchKey::generate();
  auto b = LaunchKey::generate();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->hex().size(), 64u);
  EXPECT_EQ(a->hex().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a->hex(), b->hex());
  EXPECT_TRUE(a->matches(a->hex()));
  EXPECT_FALSE(a->matches(b->hex()));
  EXPECT_FALSE(a->matches(""));
  EXPECT_FALSE(a->matches(a->hex().substr(1)));
}

TEST(Request, ValidatesKeyOriginAndShape) {
  const LaunchKey key = fixed_key();
  const std::string good = key.hex();
  std::string wrong = good;
  wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
  struct Case {
    std::string_view what;
    std::string_view uri;
    RawRequest raw;
    std::string_view error;  // empty: accepted
  };
  const Case cases[] = {
      {"accepted", "app://main/index.html", {good, "get_tree_window", "{}"}, ""},
      {"origin root", "app://main", {good, "x", "{}"}, ""},
      {"missing key", "app://main/", {std::nullopt, "x", "{}"}, "request refused: invalid key"},
      {"wrong key", "app://main/", {wrong, "x", "{}"}, "request refused: invalid key"},
      {"other origin",
       "https://example.com/",
       {good, "x", "{}"},
       "request refused: the page is not the application's"},
      {"look-alike host",
       "app://mainframe/",
       {good, "x", "{}"},
       "request refused: the page is not the application's"},
      {"file page",
       "file:///tmp/x.html",
       {good, "x", "{}"},
       "request refused: the page is not the application's"},
      {"no command",
       "app://main/",
       {good, std::nullopt, "{}"},
       "request refused: missing command name"},
      {"empty command", "app://main/", {good, "", "{}"}, "request refused: missing command name"},
      {"no args", "app://main/", {good, "x", std::nullopt}, "request refused: missing arguments"},
  };
  for (const auto& c : cases) {
    auto r = validate_request(key, c.uri, "app://main", c.raw);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
    }
  }
}

TEST(Request, PathsFromUriList) {
  EXPECT_EQ(
      paths_from_uri_list("file:///tmp/a.json\r\n# comment\r\nfile://localhost/tmp/b%20c.jsonl\r\n"
                          "https://example.com/x.json\r\nfile://otherhost/x\r\n"
                          "file:///tmp/bad%00name\r\n"),
      (std::vector<std::string>{"/tmp/a.json", "/tmp/b c.jsonl"}));
  EXPECT_TRUE(paths_from_uri_list("").empty());
}

TEST(Request, BridgeScriptCarriesKeyAndHandler) {
  const LaunchKey key = fixed_key();
  const std::string script = bridge_script(key, "shell", "/*plugin*/");
  EXPECT_NE(script.find('"' + key.hex() + '"'), std::string::npos);
  EXPECT_NE(script.find("handlers[\"shell\"]"), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
  EXPECT_TRUE(script.ends_with("/*plugin*/"));
}

}  // namespace
}  // namespace shell
