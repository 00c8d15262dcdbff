// The launch key, the origin check of page requests and file lists from URI lists.
#include "shell/request.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "percent.h"

namespace shell {
namespace {

// Every refusal from validate_request starts with this prefix, so a bad key reads "request
// refused: invalid key".
constexpr std::string_view kRefused = "request refused: ";

}  // namespace

// getrandom may hand back fewer bytes than asked, so the loop keeps asking until all 32 are
// filled. An interrupted call (EINTR) is retried, and any other failure returns an error carrying
// strerror's text.
support::Result<LaunchKey> LaunchKey::generate() {
  std::array<std::uint8_t, 32> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return support::error(std::string("cannot draw the launch key: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return from_bytes(bytes);
}

// Writes each byte as two lowercase hex digits, high nibble first, giving 64 characters; for
// example, byte 0xA7 gives 'a' then '7'.
LaunchKey LaunchKey::from_bytes(const std::array<std::uint8_t, 32>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  LaunchKey key;
  key.hex_.reserve(64);
  for (std::uint8_t b : bytes) {
    key.hex_.push_back(kDigits[b >> 4]);
    key.hex_.push_back(kDigits[b & 15]);
  }
  return key;
}

// A length mismatch returns at once. Otherwise every position's XOR is ORed into diff, so the loop
// always runs the full length, wherever the first difference lies.
bool LaunchKey::matches(std::string_view candidate) const {
  if (candidate.size() != hex_.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < hex_.size(); ++i) {
    diff |= static_cast<unsigned char>(hex_[i] ^ candidate[i]);
  }
  // A key holding no digits matches no candidate, not even an empty one of equal length.
  return diff == 0 && !hex_.empty();
}

bool is_on_origin(std::string_view uri, std::string_view origin) {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/';
}

// The checks run in order: key, page origin, command, then arguments. The first failure decides
// the message, and raw's strings are moved into the Request only after every check passes.
support::Result<Request> validate_request(const LaunchKey& key, std::string_view page_uri,
                                          std::string_view allowed_origin, RawRequest raw) {
  auto refuse = [](std::string_view why) {
    return support::error(std::string(kRefused) + std::string(why));
  };
  if (!raw.key || !key.matches(*raw.key)) return refuse("invalid key");
  if (!is_on_origin(page_uri, allowed_origin)) return refuse("the page is not the application's");
  if (!raw.command || raw.command->empty()) return refuse("missing command name");
  if (!raw.args_json) return refuse("missing arguments");
  return Request{std::move(*raw.command), std::move(*raw.args_json)};
}

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    const auto nl = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, nl);
    // With no newline left, this line was the last, and the loop ends after it.
    uri_list = nl == std::string_view::npos ? std::string_view{} : uri_list.substr(nl + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    constexpr std::string_view kScheme = "file://";
    if (!line.starts_with(kScheme)) continue;
    std::string_view rest = line.substr(kScheme.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) continue;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") continue;
    std::string path = detail::percent_decode(rest.substr(slash));
    // A path that decodes to contain a NUL byte is dropped.
    if (path.find('\0') != std::string::npos) continue;
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace shell
