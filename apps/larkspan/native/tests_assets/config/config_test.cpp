// The application's build-time configuration as the shell receives it.
#include "lib/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded.h"
#include "shell/capability.h"
#include "shell/serve.h"

namespace larkspan::lib {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

// The policy exactly as the built context carries it. The served page gets script hashes added to
// its script-src, as the serve test builds below.
constexpr std::string_view kPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; script-src 'self'; connect-src 'self' ipc:; object-src 'none'; "
    "base-uri 'self'; frame-src 'none'";

// On a failed build the error is reported and an empty Context is returned, so the calling test
// fails on its checks instead of crashing.
shell::Context context() {
  auto built = build_context();
  EXPECT_TRUE(built) << built.error();
  return built ? std::move(built).value() : shell::Context{};
}

TEST(AppConfig, IdentityAndTheMainWindow) {
  const auto c = context();
  EXPECT_EQ(c.product_name, "Larkspan");
  EXPECT_EQ(c.program_name, "larkspan");
  // The identifier is only required to be non-empty, not a given value.
  EXPECT_EQ(c.version, "1.0.0");
  EXPECT_FALSE(c.identifier.empty());
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.page, "index.html");
  EXPECT_EQ(c.window.title, "Larkspan");
  EXPECT_EQ(c.window.width, 1280);
  EXPECT_EQ(c.window.height, 840);
  EXPECT_EQ(c.window.min_width, 720);
  EXPECT_EQ(c.window.min_height, 480);
  EXPECT_TRUE(c.window.resizable);
  EXPECT_TRUE(c.window.file_drop);
#ifdef NDEBUG
  EXPECT_FALSE(c.dev_url.has_value());  // a release build shows only the embedded page
#endif
}

TEST(AppConfig, PolicyHasTheNineDirectivesInOrder) {
  const auto c = context();
  EXPECT_EQ(c.content_security_policy, kPolicy);
  std::vector<std::string> names;
  std::string_view rest = c.content_security_policy;
  // Splits on "; " and keeps each directive's text up to its first space, e.g. "img-src 'self'
  // data:" gives "img-src". For the last directive `find` returns npos, `substr(0, npos)` takes
  // the rest, and `rest` is emptied to end the loop.
  while (!rest.empty()) {
    const auto end = rest.find("; ");
    const auto directive = rest.substr(0, end);
    names.emplace_back(directive.substr(0, directive.find(' ')));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
  }
  EXPECT_THAT(names, ElementsAre("default-src", "img-src", "style-src", "font-src", "script-src",
                                 "connect-src", "object-src", "base-uri", "frame-src"));
}

TEST(AppConfig, CapabilityDefaultAllowsTheOperationsThePageCallsOnMainOnly) {
  const auto c = context();
  ASSERT_THAT(c.capabilities, SizeIs(1));
  EXPECT_EQ(c.capabilities[0].identifier, "default");
  EXPECT_THAT(c.capabilities[0].windows, ElementsAre("main"));
  EXPECT_TRUE(c.capabilities[0].local_only);
  // The single capability is turned into an access table; a build failure aborts with its error
  // text.
  auto access = shell::AccessControl::build(c.capabilities);
  ASSERT_TRUE(access) << access.error();
  // The full list for "main", expected in sorted order.
  const auto allowed = access->allowed("main");
  EXPECT_THAT(allowed,
              ElementsAre("clipboard.read_text", "clipboard.take_text", "clipboard.text_piece",
                          "dialog.message", "dialog.open", "dialog.save", "event.listen",
                          "event.unlisten", "window.close", "window.destroy"));
  struct Case {
    std::string_view op;
    bool allowed;
  };
  // Pairs ops from the allowed list with neighbours that must stay denied, such as dialog.ask and
  // window.set_title.
  const Case cases[] = {
      {"dialog.open", true},          {"dialog.save", true},
      {"dialog.message", true},       {"dialog.ask", false},
      {"dialog.confirm", false},      {"window.close", true},
      {"window.destroy", true},       {"window.set_title", false},
      {"window.minimize", false},     {"window.toggle_maximize", false},
      {"window.title", false},        {"app.version", false},
      {"event.listen", true},         {"event.emit", false},
      {"clipboard.read_text", true},  {"clipboard.take_text", true},
      {"clipboard.text_piece", true},
  };
  // Each op is checked three ways: from the local main page it must match the table; with the
  // local flag false it is always denied; from a window named "other" it is always denied.
  for (const auto& k : cases) {
    EXPECT_EQ(access->check("main", true, k.op).ok(), k.allowed) << k.op;
    EXPECT_FALSE(access->check("main", false, k.op).ok()) << k.op;  // never for a remote page
    EXPECT_FALSE(access->check("other", true, k.op).ok()) << k.op;
  }
}

TEST(AppConfig, ServesThePageWithTheScriptHashesInScriptSrc) {
  const auto c = context();
  // Serving "/" resolves to the page, whose body must be the embedded bytes unchanged.
  const auto page = shell::serve(c.files, "/", c.content_security_policy);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->path, "/index.html");
  EXPECT_EQ(page->body, *assets::file_bytes("/index.html"));
  std::string expected(kPolicy);
  std::string hashes;
  for (const auto& h : assets::global_script_hashes()) hashes += " " + h;
  ASSERT_FALSE(hashes.empty());
  // Each hash is added with a leading space right after "script-src 'self'", giving "script-src
  // 'self' 'sha256-…' …" while the rest of the policy stays as it was.
  expected.insert(expected.find("script-src 'self'") + std::string_view("script-src 'self'").size(),
                  hashes);
  EXPECT_EQ(page->content_security_policy, expected);

  // Every other embedded key is served under its own path, typed by extension, with no policy
  // attached; only the page carries one.
  for (const auto& key : assets::keys()) {
    if (key == "/index.html") continue;
    const auto file = shell::serve(c.files, key, c.content_security_policy);
    ASSERT_TRUE(file.has_value()) << key;
    EXPECT_EQ(file->path, key);
    EXPECT_EQ(file->content_type,
              key.ends_with(".js") ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8");
    EXPECT_FALSE(file->content_security_policy.has_value()) << key;
  }
  // An unknown path falls back to the page rather than failing.
  const auto fallback = shell::serve(c.files, "/no/such/file.txt", c.content_security_policy);
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->path, "/index.html");
}

TEST(AppConfig, WindowIconIs32By32Rgba) {
  const auto c = context();
  ASSERT_TRUE(c.icon.has_value());
  EXPECT_EQ(c.icon->width, 32);
  EXPECT_EQ(c.icon->height, 32);
  // 32 × 32 pixels × 4 bytes (RGBA) = 4096.
  EXPECT_THAT(c.icon->rgba, SizeIs(4096));
}

}  // namespace
}  // namespace larkspan::lib
