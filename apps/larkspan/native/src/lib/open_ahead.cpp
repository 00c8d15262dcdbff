// Reading the stored session's files ahead of the page (see open_ahead.h).
#include "lib/open_ahead.h"

#include <optional>
#include <utility>

#include "documents/document_store.h"
#include "documents/opening.h"
#include "dravik/parse.h"
#include "host/config_dir.h"
#include "host/stores.h"
#include "json/value.h"
#include "lib/page_settings.h"
#include "shell/trace.h"

namespace larkspan::lib {

// Reads the stored session and settings from the configuration folder and starts opens_ahead over
// the session's paths. session_paths pulls the path strings out of the session text, and
// tree_depth_ahead decides from the settings text whether a JSON file will open in the tree view
// and to what depth. Each path is then prepared, and expanded when a depth was found.
std::vector<std::string> session_paths(std::string_view session_json) {
  std::vector<std::string> paths;
  auto doc = json::read(session_json);
  // Text that does not parse, or whose root is not an object, gives no paths.
  if (!doc || !doc->root().is_object()) return paths;
  const auto list = doc->root().find("paths");
  if (!list || !list->is_array()) return paths;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json::Value path = list->at(i);
    // Entries that are not strings are skipped, so ["a", 3, "b"] gives "a" and "b".
    if (path.is_string()) paths.emplace_back(path.as_string());
  }
  return paths;
}

std::optional<std::uint32_t> tree_depth_ahead(std::optional<std::string_view> settings_json) {
  const PageSettings settings(settings_json);
  if (settings.first_view(dravik::format_name(dravik::DocumentFormat::json), true) != "tree") {
    return std::nullopt;
  }
  return settings.tree_depth();
}

void open_session_ahead(AppState& state, std::string_view identifier) {
  auto dir = host::config_dir_for(identifier);
  // Without a configuration folder nothing is started.
  if (!dir) return;
  const auto text = host::read_whole_file(*dir / host::kSessionFile);
  if (!text) return;
  const auto settings = host::read_whole_file(*dir / host::kSettingsFile);
  const std::optional<std::uint32_t> depth =
      tree_depth_ahead(settings ? std::optional<std::string_view>(*settings) : std::nullopt);
  // depth is captured by value, so the worker does not depend on this function's frame.
  state.opens_ahead.start(session_paths(*text), [depth](const std::string& path) {
    shell::trace("open ahead: reading " + path);
    // At launch, beside the window's own start (see PagesAheadUse).
    auto prepared = prepare_file(path, PagesAheadUse::never);
    shell::trace("open ahead: read " + path);
    // A file that cannot be prepared gives none, and the page opens it itself.
    if (!prepared) return std::optional<PreparedOpen>();
    if (depth) {
      expand_tree_ahead(prepared->built.doc, *depth);
      shell::trace("open ahead: expanded " + path);
    }
    return std::optional<PreparedOpen>(std::move(prepared).value());
  });
}

}  // namespace larkspan::lib
