// The embedded front-end files: keys, bytes, compression and script hashes.
#include "assets/embedded.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/script_hashes.h"
#include "assets/table.h"

namespace larkspan::assets {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Reads the whole file as raw bytes; a file that cannot be opened fails the check and yields an
// empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True for ASCII letters, digits, '_' and '-'; an empty text is also true.
bool name_safe(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// A content-hashed build output: "/assets/index-" + eight name-safe characters + extension.
bool is_hashed_asset(std::string_view key, std::string_view extension) {
  // The key length is fixed: 14 prefix characters + 8 + the extension, e.g. 26 for ".css".
  constexpr std::string_view prefix = "/assets/index-";
  if (key.size() != prefix.size() + 8 + extension.size() || !key.starts_with(prefix) ||
      !key.ends_with(extension)) {
    return false;
  }
  // Only the eight characters between prefix and extension are checked.
  return name_safe(key.substr(prefix.size(), 8));
}

// A script the page loads on first use: "/assets/" + its module's name + "-" + eight
// name-safe characters + ".js".
bool is_hashed_part(std::string_view key) {
  constexpr std::string_view prefix = "/assets/";
  constexpr std::string_view suffix = ".js";
  if (!key.starts_with(prefix) || !key.ends_with(suffix)) return false;
  // The stem is what lies between "/assets/" and ".js", e.g. "RawView-abcd1234" for
  // "/assets/RawView-abcd1234.js".
  const auto stem = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
  // A dash 9 from the end leaves exactly eight characters after it. "RawView-abcd1234" has 16, and
  // index 7 is the dash. The main "/assets/index-xxxxxxxx.js" script also passes. The dash itself
  // passes `name_safe`, so the whole stem can be checked at once.
  return stem.size() > 9 && stem[stem.size() - 9] == '-' && name_safe(stem);
}

// The value of the first `attribute="..."` after `tag` in `html`, or "" when absent.
std::string attribute_after(std::string_view html, std::string_view tag,
                            std::string_view attribute) {
  const auto at = html.find(tag);
  if (at == std::string_view::npos) return "";
  const std::string needle = std::string(attribute) + "=\"";
  const auto start = html.find(needle, at);
  const auto end = html.find('>', at);
  // An attribute found after the tag's closing '>' belongs to some later element, so it does not
  // count.
  if (start == std::string_view::npos || start > end) return "";
  const auto value = start + needle.size();
  return std::string(html.substr(value, html.find('"', value) - value));
}

// The whole start tag that begins with `start`, or "" when absent.
std::string tag_at(std::string_view html, std::string_view start) {
  const auto at = html.find(start);
  if (at == std::string_view::npos) return "";
  return std::string(html.substr(at, html.find('>', at) + 1 - at));
}

// The front-end build output the table was generated from, as request keys.
std::vector<std::string> dist_keys() {
  // `LARKSPAN_DIST_DIR` is a path supplied to the build; keys are formed relative to it with
  // forward slashes and a leading "/".
  const fs::path dist = LARKSPAN_DIST_DIR;
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    std::string key = "/";  // built in two steps: g++ 12 warns falsely on "/" + string
    key += entry.path().lexically_relative(dist).generic_string();
    out.push_back(std::move(key));
  }
  // Sorted so the list compares directly with `keys()`, which this test expects in sorted order.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(EmbeddedFiles, HoldThePageOneStylesheetOneScriptAndItsParts) {
  const auto stored = keys();
  EXPECT_EQ(stored, dist_keys());
  ASSERT_THAT(stored, SizeIs(::testing::Ge(3u)));
  // Sorted keys: the assets (content-hashed names) come before the page.
  EXPECT_EQ(stored.back(), "/index.html");
  // Counts how many stored keys pass a given predicate.
  const auto count = [&](auto test) { return std::count_if(stored.begin(), stored.end(), test); };
  EXPECT_EQ(count([](const std::string& k) { return is_hashed_asset(k, ".css"); }), 1);
  EXPECT_EQ(count([](const std::string& k) { return is_hashed_asset(k, ".js"); }), 1);
  // Every key but the last (the page) must be the stylesheet or a hashed script; the main script
  // passes as a hashed part too.
  for (std::size_t i = 0; i + 1 < stored.size(); ++i) {
    EXPECT_TRUE(is_hashed_asset(stored[i], ".css") || is_hashed_part(stored[i])) << stored[i];
  }
}

TEST(EmbeddedFiles, ServesTheBuiltBytesExactly) {
  for (const auto& key : dist_keys()) {
    SCOPED_TRACE(key);
    // `substr(1)` drops the leading "/" so the key joins the dist folder as a relative path.
    const std::string expected = read_file(fs::path(LARKSPAN_DIST_DIR) / key.substr(1));
    const auto served = file_bytes(key);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->size(), expected.size());
    // Compares the bytes, on top of the size check above.
    EXPECT_TRUE(*served == expected);
  }
}

TEST(EmbeddedFiles, StoresEachFileAsOneBrotliStreamWithA22BitWindow) {
  for (const auto& file : table::files) {
    SCOPED_TRACE(file.key);
    ASSERT_FALSE(file.compressed.empty());
    // Every file must shrink under compression.
    EXPECT_LT(file.compressed.size(), file.size);
    // Stream header (RFC 7932, 9.1): bit 0 set and bits 1-3 = n give a window of 17 + n bits.
    const std::uint8_t first = file.compressed[0];
    ASSERT_EQ(first & 1, 1);
    // 22 requires n = 5, i.e. bits 1–3 of the first byte read 101.
    EXPECT_EQ(17 + ((first >> 1) & 7), 22);
  }
}

TEST(EmbeddedFiles, LooksUpExactKeysOnly) {
  // Near-misses of real keys must all fail: missing or extra slash, other case, a query, a bare
  // folder, unhashed names and a path escaping upward.
  for (const char* path :
       {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/index.html?x=1",
        "/assets/", "/assets/index.js", "/assets/RawView.js", "/../dist/index.html"}) {
    EXPECT_FALSE(file_bytes(path).has_value()) << '"' << path << '"';
  }
}

TEST(EmbeddedFiles, PageRefersToTheEmbeddedScriptAndStylesheet) {
  const auto page = file_bytes("/index.html");
  ASSERT_TRUE(page.has_value());
  // The module script's src and the stylesheet's href must name hashed assets that the table
  // actually holds.
  const auto script = attribute_after(*page, "<script type=\"module\"", "src");
  EXPECT_TRUE(is_hashed_asset(script, ".js")) << script;
  EXPECT_TRUE(file_bytes(script).has_value()) << script;
  const auto stylesheet = attribute_after(*page, "<link rel=\"stylesheet\"", "href");
  EXPECT_TRUE(is_hashed_asset(stylesheet, ".css")) << stylesheet;
  EXPECT_TRUE(file_bytes(stylesheet).has_value()) << stylesheet;
  // Both load in anonymous cross-origin mode (a bare `crossorigin` attribute).
  EXPECT_NE(tag_at(*page, "<script type=\"module\"").find(" crossorigin"), std::string::npos);
  EXPECT_NE(tag_at(*page, "<link rel=\"stylesheet\"").find(" crossorigin"), std::string::npos);
  EXPECT_NE(page->find(R"(<meta charset="UTF-8")"), std::string::npos);
  EXPECT_NE(page->find(R"(<meta name="viewport" content="width=device-width, initial-scale=1.0")"),
            std::string::npos);
  // The doctype must open the file at offset 0.
  EXPECT_EQ(page->find("<!doctype html>"), 0u);
  EXPECT_NE(page->find(R"(<html lang="en" data-theme="dark">)"), std::string::npos);
  EXPECT_NE(page->find(R"(<link rel="icon" href="data:," />)"), std::string::npos);
  EXPECT_NE(page->find("<title>Larkspan</title>"), std::string::npos);
  EXPECT_NE(page->find(R"(<div id="root"></div>)"), std::string::npos);
  // No inline style block is allowed in the page.
  EXPECT_EQ(page->find("<style"), std::string::npos);
}

TEST(ScriptHashes, GlobalListHoldsTheHashOfEachScript) {
  std::vector<std::string> expected;
  for (const auto& key : keys()) {
    // Expected hashes follow the sorted key order, covering every embedded script.
    if (key.ends_with(".js")) expected.push_back(sha256_source(*file_bytes(key)));
  }
  ASSERT_THAT(expected, ::testing::Not(IsEmpty()));
  const auto hashes = global_script_hashes();
  EXPECT_EQ(hashes, expected);
  for (const auto& hash : hashes) {
    // 8 characters for "'sha256-", 44 base64 characters for the 32-byte digest (11 groups of 3
    // bytes, the last one padded, with "=" as the 44th), and 1 for the closing quote.
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='") && hash.size() == 8 + 44 + 1)
        << hash;
  }
}

TEST(ScriptHashes, PageListsAreEmptyWithoutInlineScripts) {
  EXPECT_THAT(page_script_hashes("/index.html"), IsEmpty());
  EXPECT_THAT(page_script_hashes("/nothing.html"), IsEmpty());
  // The page uses only external scripts, so no inline hash is found in its bytes.
  EXPECT_THAT(inline_script_hashes(*file_bytes("/index.html")), IsEmpty());
}

TEST(ScriptHashes, Sha256MatchesKnownDigests) {
  struct Case {
    std::string input;
    std::string base64;
  };
  const Case cases[] = {
      {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
      {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      // Two blocks: the padding no longer fits after 56 bytes.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
      {std::string(1000, 'a'), "Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM="},
  };
  // Each case checks the raw digest in base64 and the same value wrapped as a CSP source.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 16));
    const auto digest = sha256(c.input);
    EXPECT_EQ(base64(digest.data(), digest.size()), c.base64);
    EXPECT_EQ(sha256_source(c.input), "'sha256-" + c.base64 + "'");
  }
}

TEST(ScriptHashes, Base64PadsPartialGroups) {
  const std::uint8_t bytes[] = {'f', 'o', 'o', 'b', 'a', 'r'};
  const char* expected[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
  // Each 3 bytes give 4 characters; 1 leftover byte gives 2 characters plus "==", 2 leftover give
  // 3 plus "=". So n = 4 is "Zm9v" followed by "Yg==".
  for (std::size_t n = 0; n <= 6; ++n) EXPECT_EQ(base64(bytes, n), expected[n]) << n;
}

TEST(ScriptHashes, InlineScriptsAreFoundAndExternalOnesSkipped) {
  struct Case {
    std::string html;
    std::vector<std::string> scripts;  // bodies of the inline scripts expected
  };
  // The tag name matches regardless of case; a `data-src` attribute does not make a script
  // external; a whitespace-only body still counts; "<scripts>", "<noscript>" and an unclosed
  // script give nothing.
  const Case cases[] = {
      {R"(<script type="module" crossorigin src="/a.js"></script>)", {}},
      {"<script>alert(1)</script>", {"alert(1)"}},
      {"<SCRIPT type=\"text/javascript\">x=1</SCRIPT><script "
       "src=/b.js></script><script>\n</script>",
       {"x=1", "\n"}},
      {"<script data-src=\"x\">y</script>", {"y"}},
      {"<scripts>no</scripts><noscript>z</noscript>", {}},
      {"<script>unterminated", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    std::vector<std::string> expected;
    // Expected values are the hashes of the bodies, in document order.
    for (const auto& body : c.scripts) expected.push_back(sha256_source(body));
    EXPECT_EQ(inline_script_hashes(c.html), expected);
  }
}

TEST(WindowIcon, IsTheCommittedRgbaImage) {
  const auto icon = window_icon_rgba();
  ASSERT_EQ(icon.size(), 4096u);
  // `LARKSPAN_WINDOW_ICON` names the raw RGBA file; the embedded bytes must equal it byte for
  // byte.
  const std::string file = read_file(LARKSPAN_WINDOW_ICON);
  ASSERT_EQ(file.size(), icon.size());
  EXPECT_TRUE(std::equal(icon.begin(), icon.end(), file.begin(),
                         [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
  const auto alpha = [&](std::size_t x, std::size_t y) {
    // Row-major RGBA with alpha as the 4th byte. With a side of 32, (31, 0) is byte 31·4+3 = 127
    // and (0, 31) is byte 992·4+3 = 3971.
    return icon[(y * kWindowIconSide + x) * 4 + 3];
  };
  // Transparent corners around the rounded square, opaque inside it.
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 0), 0);
  EXPECT_EQ(alpha(0, 31), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 4), 255);
  EXPECT_EQ(alpha(4, 16), 255);
}

}  // namespace
}  // namespace larkspan::assets
