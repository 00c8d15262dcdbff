// Checks every request of the page before anything runs: the per-launch key, the page's origin
// and the shape of the message.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace shell {

// The random key of one launch; the page-side bridge carries it in every request.
class LaunchKey {
 public:
  // 32 bytes from the system's random source.
  static support::Result<LaunchKey> generate();
  static LaunchKey from_bytes(const std::array<std::uint8_t, 32>& bytes);

  const std::string& hex() const { return hex_; }
  // Constant-time comparison with a key text sent by the page.
  bool matches(std::string_view candidate) const;

 private:
  std::string hex_;
};

// One request as the page-side bridge sends it; members that are missing or of the wrong type
// are nullopt.
struct RawRequest {
  std::optional<std::string> key;
  std::optional<std::string> command;
  std::optional<std::string> args_json;
};

struct Request {
  std::string command;
  std::string args_json;
};

// Whether `uri` lies on `origin` (e.g. "app://main"): same scheme and host, then "/" or the end.
bool is_on_origin(std::string_view uri, std::string_view origin);

// The refusal texts start with "request refused: ".
support::Result<Request> validate_request(const LaunchKey& key, std::string_view page_uri,
                                          std::string_view allowed_origin, RawRequest raw);

// Paths of the local files named in a text/uri-list body; other addresses are skipped.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

// The page-side bridge: defines window.__SHELL_BRIDGE__, carrying `key`; `message_handler` is
// the name of the script message handler, `extra` the plug-ins' page scripts run after it.
std::string bridge_script(const LaunchKey& key, std::string_view message_handler,
                          std::string_view extra);

}  // namespace shell
