// Reading the stored session's files ahead of the page (see open_ahead.h).
#include "lib/open_ahead.h"

#include <optional>
#include <utility>

#include "documents/opening.h"
#include "host/config_dir.h"
#include "host/stores.h"
#include "json/value.h"
#include "shell/trace.h"

namespace larkspan::lib {

std::vector<std::string> session_paths(std::string_view session_json) {
  std::vector<std::string> paths;
  auto doc = json::read(session_json);
  if (!doc || !doc->root().is_object()) return paths;
  const auto list = doc->root().find("paths");
  if (!list || !list->is_array()) return paths;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json::Value path = list->at(i);
    if (path.is_string()) paths.emplace_back(path.as_string());
  }
  return paths;
}

void open_session_ahead(AppState& state, std::string_view identifier) {
  auto dir = host::config_dir_for(identifier);
  if (!dir) return;
  const auto text = host::read_whole_file(*dir / host::kSessionFile);
  if (!text) return;
  state.opens_ahead.start(session_paths(*text), [](const std::string& path) {
    shell::trace("open ahead: reading " + path);
    auto prepared = prepare_file(path);
    shell::trace("open ahead: read " + path);
    return prepared ? std::optional<PreparedOpen>(std::move(prepared).value()) : std::nullopt;
  });
}

}  // namespace larkspan::lib
