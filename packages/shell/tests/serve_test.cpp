// Serving the embedded files.
#include "shell/serve.h"

#include <gtest/gtest.h>

#include <map>

namespace shell {
namespace {

const std::map<std::string, std::string, std::less<>>& files() {
  static const std::map<std::string, std::string, std::less<>> f{
      {"/index.html", "<!doctype html><title>page</title>"},
      {"/assets/index-abc.js", "console.log(1)"},
      {"/assets/index-abc.css", "body{}"},
      {"/docs.html", "<p>docs</p>"},
      {"/guide/index.html", "<p>guide</p>"},
  };
  return f;
}

FileTable table() {
  FileTable t;
  t.file = [](std::string_view path) -> std::optional<std::string> {
    auto it = files().find(path);
    if (it == files().end()) return std::nullopt;
    return it->second;
  };
  t.global_script_hashes = {"'sha256-GLOBAL'"};
  t.page_script_hashes = [](std::string_view page) {
    return page == "/docs.html" ? std::vector<std::string>{"'sha256-DOCS'"}
                                : std::vector<std::string>{};
  };
  return t;
}

constexpr std::string_view kPolicy = "default-src 'self'; script-src 'self'; object-src 'none'";

TEST(Serve, LooksUpWithFallbacks) {
  struct Case {
    std::string_view request;
    std::string_view served;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/missing/file.png", "/index.html"},
      {"/assets/", "/index.html"},
  };
  const FileTable t = table();
  for (const auto& c : cases) {
    auto served = serve(t, c.request, kPolicy);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.served) << c.request;
    EXPECT_EQ(served->body, files().find(c.served)->second) << c.request;
  }
}

TEST(Serve, ContentTypesAndPolicyOnlyOnPages) {
  const FileTable t = table();
  auto page = serve(t, "/", kPolicy);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(page->content_security_policy,
            "default-src 'self'; script-src 'self' 'sha256-GLOBAL'; object-src 'none'");

  auto docs = serve(t, "/docs.html", kPolicy);
  ASSERT_TRUE(docs);
  EXPECT_EQ(docs->content_security_policy,
            "default-src 'self'; script-src 'self' 'sha256-GLOBAL' 'sha256-DOCS'; "
            "object-src 'none'");

  auto script = serve(t, "/assets/index-abc.js", kPolicy);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
  EXPECT_FALSE(script->content_security_policy);

  auto style = serve(t, "/assets/index-abc.css", kPolicy);
  ASSERT_TRUE(style);
  EXPECT_EQ(style->content_type, "text/css; charset=utf-8");
}

TEST(Serve, NothingWhenEvenThePageIsMissing) {
  FileTable empty;
  EXPECT_FALSE(serve(empty, "/", kPolicy));
  empty.file = [](std::string_view) { return std::optional<std::string>(); };
  EXPECT_FALSE(serve(empty, "/index.html", kPolicy));
}

TEST(Serve, RequestPath) {
  EXPECT_EQ(request_path(""), "/");
  EXPECT_EQ(request_path("/assets/a%20b.js?v=1#x"), "/assets/a b.js");
  EXPECT_EQ(request_path("index.html"), "/index.html");
  EXPECT_EQ(request_path("/100%"), "/100%");
  EXPECT_EQ(request_path("/%zz"), "/%zz");
}

TEST(Serve, PolicyWithHashes) {
  const std::vector<std::string> hashes{"'sha256-A'", "'sha256-B'"};
  EXPECT_EQ(policy_with_script_hashes("script-src 'self'", hashes),
            "script-src 'self' 'sha256-A' 'sha256-B'");
  EXPECT_EQ(
      policy_with_script_hashes("default-src 'self'; script-src 'self' ; img-src data:", hashes),
      "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B' ; img-src data:");
  // A directive that merely starts with the same letters is not script-src.
  EXPECT_EQ(policy_with_script_hashes("script-src-elem 'self'", hashes), "script-src-elem 'self'");
  EXPECT_EQ(policy_with_script_hashes("default-src 'self'", {}), "default-src 'self'");
}

TEST(Serve, PageData) {
  struct Case {
    std::string_view html;
    std::string_view json;
    std::string_view expected;
  };
  const Case cases[] = {
      {"<html><head><title>t</title></head><body></body></html>", R"({"a":1})",
       R"(<html><head><title>t</title><script type="application/json" id="shell-page-data">{"a":1}</script></head><body></body></html>)"},
      // A text that would end the element, or open a comment in it, reads the same escaped.
      {"<head></head>", R"(["</script><script>x()</script>","<!--"])",
       R"(<head><script type="application/json" id="shell-page-data">["\u003c/script>\u003cscript>x()\u003c/script>","\u003c!--"]</script></head>)"},
      // Without a head the block comes first; only the first "</head>" counts.
      {"<p>x</p>", "null",
       R"(<script type="application/json" id="shell-page-data">null</script><p>x</p>)"},
      {"</head></head>", "0",
       R"(<script type="application/json" id="shell-page-data">0</script></head></head>)"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_page_data(c.html, c.json), c.expected) << c.html;
}

}  // namespace
}  // namespace shell
