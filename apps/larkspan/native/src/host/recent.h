// The recent-files list, `recent.json` in the configuration folder: newest first, pinned entries
// on top, at most 30 unpinned. Every command reads the file anew and writes it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace larkspan {
class AppHandle;
}

namespace larkspan::host {

struct RecentEntry {
  std::string path;  // the key: compared byte for byte
  std::string name;  // text after the last '/' or '\' of the path when the entry was made
  bool pinned = false;
  std::uint64_t opened_at = 0;  // wall-clock milliseconds since the Unix epoch

  friend bool operator==(const RecentEntry&, const RecentEntry&) = default;
};

inline constexpr std::size_t kMaxUnpinnedRecent = 30;

// The text after the last '/' or '\' of `path`; all of it when it holds neither.
std::string recent_name_of(std::string_view path);

// What a `recent.json` text holds: every entry that reads correctly (elements of another shape
// are dropped), and whether the text as a whole is not one JSON array. A damaged text (cut
// short, or anything else) still gives the whole entries before the damage.
struct RecentFile {
  std::vector<RecentEntry> entries;
  bool damaged = false;
};
RecentFile parse_recent(std::string_view text);
// Pinned first, then newest first (stable); every pinned entry and the first 30 unpinned ones.
std::vector<RecentEntry> normalize_recent(std::vector<RecentEntry> entries);
// The file form (pretty, "[]" when empty) and the reply form (compact).
std::string render_recent_file(const std::vector<RecentEntry>& entries);
std::string render_recent_reply(const std::vector<RecentEntry>& entries);

// Wall-clock milliseconds since the Unix epoch, 0 before it.
std::uint64_t now_millis();

// Command bodies; each answers the compact list or an error text. An entry that the read would
// drop (a path or name longer than any path can be) is not added either.
support::Result<std::string> recent_list(const AppHandle& app);
support::Result<std::string> recent_add(const AppHandle& app, std::string_view path);
support::Result<std::string> recent_remove(const AppHandle& app, std::string_view path);
support::Result<std::string> recent_toggle_pin(const AppHandle& app, std::string_view path);
support::Result<std::string> recent_clear(const AppHandle& app);

}  // namespace larkspan::host
