// Serving the embedded files: request paths, fallbacks, content types and the page's policy.
#include "shell/serve.h"

#include <array>
#include <utility>

#include "percent.h"

namespace shell {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// Cuts at the first '?' or '#', percent-decodes what comes before, and adds a leading '/' when it
// is missing. For example, "page?x=1" becomes "/page", and an empty input becomes "/".
std::string request_path(std::string_view path_and_query) {
  const auto cut = path_and_query.find_first_of("?#");
  const std::string_view raw = path_and_query.substr(0, cut);
  std::string out = detail::percent_decode(raw);
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  return out;
}

std::string content_type_for(std::string_view path) {
  // Extensions are matched case-sensitively against the end of the path, in table order, and the
  // first match wins. Paths with no listed extension fall through to application/octet-stream.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  for (const auto& [ext, type] : kTypes) {
    if (ends_with(path, ext)) return std::string(type);
  }
  return "application/octet-stream";
}

// Appends the hashes, each after a space, to the first script-src directive, just before its
// trailing blanks and ';'. For example, "a 'x'; script-src 'self' ;" with hash H becomes "a 'x';
// script-src 'self' H ;". The policy comes back unchanged when there are no hashes or no
// script-src.
std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string> hashes) {
  std::string out(policy);
  if (hashes.empty()) return out;
  // Find the directive "script-src" at the start of the policy or after a ';'.
  std::size_t pos = 0;
  while (pos <= out.size()) {
    std::size_t start = out.find_first_not_of(" \t", pos);
    if (start == std::string::npos) break;
    std::size_t end = out.find(';', start);
    if (end == std::string::npos) end = out.size();
    const std::string_view directive(out.data() + start, end - start);
    // The directive's name is its text up to the first space, or the whole directive when it has
    // none.
    const std::string_view name = directive.substr(0, directive.find(' '));
    if (name == "script-src") {
      std::size_t insert_at = end;
      while (insert_at > start && (out[insert_at - 1] == ' ' || out[insert_at - 1] == '\t')) {
        --insert_at;
      }
      std::string added;
      for (const auto& h : hashes) {
        added += ' ';
        added += h;
      }
      out.insert(insert_at, added);
      return out;
    }
    // After the last directive, pos becomes out.size() + 1, which ends the loop.
    pos = end + 1;
  }
  return out;
}

// Returns nullopt when the table has no lookup function or no candidate exists. For "/docs/" the
// candidates are "/docs/", "/docs.html", "/docs/index.html", then "/index.html", so an unknown
// route falls back to the index page.
std::optional<ServedFile> serve(const FileTable& table, std::string_view path,
                                std::string_view policy) {
  if (!table.file) return std::nullopt;
  const std::string asked =
      path == "/" || path.empty() ? std::string("/index.html") : std::string(path);
  std::string trimmed = asked;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::array<std::string, 4> candidates{asked, trimmed + ".html", trimmed + "/index.html",
                                              "/index.html"};
  for (const auto& key : candidates) {
    auto bytes = table.file(key);
    if (!bytes) continue;
    ServedFile served{key, content_type_for(key), std::move(*bytes), std::nullopt};
    // Only HTML answers get a policy. Its hashes are the global ones plus the page's own, looked
    // up by the key actually served, not the path asked.
    if (served.content_type.starts_with("text/html")) {
      std::vector<std::string> hashes = table.global_script_hashes;
      if (table.page_script_hashes) {
        for (auto& h : table.page_script_hashes(key)) hashes.push_back(std::move(h));
      }
      served.content_security_policy = policy_with_script_hashes(policy, hashes);
    }
    return served;
  }
  return std::nullopt;
}

// Places a JSON script element with id kPageDataId just before the first "</head>". Escaping every
// '<' keeps a "</script>" inside the data from closing the element early.
std::string with_page_data(std::string_view html, std::string_view json) {
  std::string block = "<script type=\"application/json\" id=\"";
  block += kPageDataId;
  block += "\">";
  for (const char c : json) {
    // Only inside a JSON string can a "<" stand, where its escape reads the same.
    if (c == '<') {
      block += "\\u003c";
    } else {
      block += c;
    }
  }
  block += "</script>";
  const auto head_end = html.find("</head>");
  // Without a "</head>", at is 0 and the block goes before the whole document.
  const std::size_t at = head_end == std::string_view::npos ? 0 : head_end;
  std::string out;
  out.reserve(html.size() + block.size());
  out.append(html.substr(0, at));
  out += block;
  out.append(html.substr(at));
  return out;
}

}  // namespace shell
