// Serving the embedded front-end files under the application's own scheme: request-path lookup
// with fallbacks, content types and the page's Content-Security-Policy header.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The embedded files, given to the shell as callbacks over the application's own table.
struct FileTable {
  // The decompressed bytes of the file stored under `path` (exact key, e.g. "/index.html").
  std::function<std::optional<std::string>(std::string_view path)> file;
  // Script hashes (CSP hash-source form, quoted) that hold for every page.
  std::vector<std::string> global_script_hashes;
  // Script hashes of one page (keyed like `file`); may be empty.
  std::function<std::vector<std::string>(std::string_view page)> page_script_hashes;
};

struct ServedFile {
  std::string path;          // the table key that answered
  std::string content_type;  // full Content-Type header value
  std::string body;
  std::optional<std::string> content_security_policy;  // set on HTML answers only
};

// The path of a request address without query and fragment, percent-decoded; "/" when empty.
std::string request_path(std::string_view path_and_query);

// Content type chosen from the file name's extension.
std::string content_type_for(std::string_view path);

// `policy` with `hashes` appended to its script-src directive (unchanged when it has none or
// there are no hashes).
std::string policy_with_script_hashes(std::string_view policy, std::span<const std::string> hashes);

// Answers one request: the path as it is ("/" stands for "/index.html"), then with ".html"
// appended, then with "/index.html" appended, and last "/index.html" itself. nullopt only when
// even the page is missing.
std::optional<ServedFile> serve(const FileTable& table, std::string_view path,
                                std::string_view policy);

// The id of the data block that with_page_data puts into a page.
inline constexpr std::string_view kPageDataId = "shell-page-data";

// The page `html` with the JSON text `json` as a data block (a script element of type
// "application/json" with the id kPageDataId, which runs nothing and which the page reads
// itself) just before its "</head>", or at its start when it has none. Every "<" of the text is
// written as its JSON escape, so no text can end the element early.
std::string with_page_data(std::string_view html, std::string_view json);

}  // namespace shell
