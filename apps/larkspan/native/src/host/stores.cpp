// The JSON stores in the configuration folder: loading and saving one named store.
#include "host/stores.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "host/app_handle.h"
#include "host/os_error.h"
#include "host/replace_file.h"
#include "json/writer.h"

namespace larkspan::host {

namespace fs = std::filesystem;

// Resolves, loads and saves the named JSON stores in the configuration folder. config_file_path
// resolves that folder, creates it and joins the file name onto it; every read and write goes
// through it, so each one creates the folder first. read_config_json and write_config_json parse
// and print the JSON. load_store and save_store turn their results into command replies, where the
// text "null" stands both for a store that holds nothing usable and for a save that succeeded.
support::Result<fs::path> config_file_path(const AppHandle& app, std::string_view file_name) {
  auto dir = app.app_config_dir();
  if (!dir.ok()) return support::error("cannot resolve config dir: " + dir.error());
  std::error_code ec;
  // create_directories reports no error when the folder already exists, so ec is set only on a
  // real failure.
  fs::create_directories(dir.value(), ec);  // 0777 before the umask
  if (ec) return support::error("cannot create config dir: " + os_error_text(ec));
  return dir.value() / fs::path(std::string(file_name));
}

std::optional<std::string> read_whole_file(const fs::path& path) {
  std::error_code ec;
  // A missing path, a folder or a failed status check all count as unreadable here, with no error
  // text.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reading to the end sets eofbit and failbit as expected, so only badbit marks a read that
  // failed.
  if (in.bad()) return std::nullopt;
  return text;
}

support::Result<std::optional<std::string>> read_config_json(const AppHandle& app,
                                                             std::string_view file_name) {
  auto path = config_file_path(app, file_name);
  if (!path.ok()) return support::error(std::move(path).error());
  const std::optional<std::string> text = read_whole_file(path.value());
  // A missing file and text that does not parse both give none rather than an error, so load_store
  // still answers.
  if (!text) return std::optional<std::string>();
  auto doc = json::read(*text);
  if (!doc.ok()) return std::optional<std::string>();
  // Parsed and printed again, so the reply is compact whatever the file's layout.
  return std::optional<std::string>(json::to_compact(doc->root()));
}

support::Status write_config_json(const AppHandle& app, std::string_view file_name,
                                  const json::Value& value) {
  auto path = config_file_path(app, file_name);
  if (!path.ok()) return support::error(std::move(path).error());
  const support::Status written = replace_file(path.value(), json::to_pretty(value));
  if (!written.ok()) {
    return support::error("cannot write " + std::string(file_name) + ": " + written.error());
  }
  return {};
}

support::Result<std::string> load_store(const AppHandle& app, std::string_view file_name) {
  auto stored = read_config_json(app, file_name);
  if (!stored.ok()) return support::error(std::move(stored).error());
  // An empty store answers the JSON text null, e.g. on a first run before anything was saved.
  return stored->value_or("null");
}

support::Result<std::string> save_store(const AppHandle& app, std::string_view file_name,
                                        const json::Value& value) {
  const support::Status written = write_config_json(app, file_name, value);
  if (!written.ok()) return support::error(written.error());
  // A successful save replies with the JSON text null.
  return std::string("null");
}

}  // namespace larkspan::host
