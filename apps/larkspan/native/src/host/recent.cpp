// The recent-files list: its file form, its reply form and the updates.
#include "host/recent.h"

#include <limits.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/json_members.h"
#include "host/os_error.h"
#include "host/replace_file.h"
#include "host/stores.h"
#include "json/value.h"
#include "json/writer.h"

namespace larkspan::host {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> kMembers = {"path", "name", "pinned", "opened_at"};

// A non-negative integer below 2^64 written without fraction or exponent.
std::optional<std::uint64_t> as_u64(const json::Value& v) {
  if (!v.is_number()) return std::nullopt;
  const std::string_view text = v.number_text();
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || text[0] == '-') {
    return std::nullopt;
  }
  return n;
}

// The longest path the system takes (PATH_MAX counts the closing NUL). A longer path or name
// names no file, and a huge one would only weigh down every reply that carries the list.
constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;

// Whether an entry of this path and name can be listed: the one rule of both the read, which
// drops any other, and the add, which stores no other.
bool listable(std::string_view path, std::string_view name) {
  return path.size() <= kMaxPathBytes && name.size() <= kMaxPathBytes;
}

// Fills `entry` from the four values in member order; false when one has the wrong type, or the
// entry may not be listed.
bool fill(RecentEntry& entry, const json::Value& path, const json::Value& name,
          const json::Value& pinned, const json::Value& opened_at) {
  const auto millis = as_u64(opened_at);
  if (!path.is_string() || !name.is_string() || !pinned.is_bool() || !millis) return false;
  if (!listable(path.as_string(), name.as_string())) return false;
  entry.path = std::string(path.as_string());
  entry.name = std::string(name.as_string());
  entry.pinned = pinned.as_bool();
  entry.opened_at = *millis;
  return true;
}

std::optional<RecentEntry> parse_entry(const json::Value& element, std::string_view source) {
  RecentEntry entry;
  if (element.is_array()) {
    if (element.size() != kMembers.size()) return std::nullopt;
    if (!fill(entry, element.at(0), element.at(1), element.at(2), element.at(3))) {
      return std::nullopt;
    }
    return entry;
  }
  if (!element.is_object()) return std::nullopt;
  // Each of the four members exactly once; the value folds repeats, so count them in the source.
  const auto members = raw_members(source);
  if (!members) return std::nullopt;
  std::array<int, kMembers.size()> seen{};
  for (const RawMember& member : *members) {
    const auto known = std::find(kMembers.begin(), kMembers.end(), member.key);
    if (known != kMembers.end() && ++seen[known - kMembers.begin()] > 1) return std::nullopt;
  }
  std::array<json::Value, kMembers.size()> values;
  for (std::size_t i = 0; i < kMembers.size(); ++i) {
    const auto value = element.find(kMembers[i]);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  if (!fill(entry, values[0], values[1], values[2], values[3])) return std::nullopt;
  return entry;
}

void append_entry(std::string& out, const RecentEntry& e, bool pretty) {
  const std::string_view open = pretty ? "  {\n    " : "{";
  const std::string_view between = pretty ? ",\n    " : ",";
  const std::string_view colon = pretty ? ": " : ":";
  out += open;
  json::write_string(out, "path");
  out += colon;
  json::write_string(out, e.path);
  out += between;
  json::write_string(out, "name");
  out += colon;
  json::write_string(out, e.name);
  out += between;
  json::write_string(out, "pinned");
  out += colon;
  out += e.pinned ? "true" : "false";
  out += between;
  json::write_string(out, "opened_at");
  out += colon;
  out += std::to_string(e.opened_at);
  out += pretty ? "\n  }" : "}";
}

std::string render(const std::vector<RecentEntry>& entries, bool pretty) {
  if (entries.empty()) return "[]";
  std::string out = pretty ? "[\n" : "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += pretty ? ",\n" : ",";
    append_entry(out, entries[i], pretty);
  }
  out += pretty ? "\n]" : "]";
  return out;
}

// The elements of a JSON array text that is cut short or damaged further on: the text up to the
// end of the last element that is whole, closed again; none when no element is.
std::optional<std::string> whole_elements_prefix(std::string_view text) {
  const std::size_t open = text.find_first_not_of(" \t\n\r");
  if (open == std::string_view::npos || text[open] != '[') return std::nullopt;
  std::size_t cut = 0;
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth == 1) cut = i + 1;
      if (depth <= 0) break;
    } else if (c == ',' && depth == 1) {
      cut = i;
    }
  }
  if (cut == 0) return std::nullopt;
  return std::string(text.substr(0, cut)) + "]";
}

// The entries of a JSON array text that reads whole; none when it does not.
std::optional<std::vector<RecentEntry>> read_entries(std::string_view text) {
  auto doc = json::read(text);
  if (!doc.ok() || !doc->root().is_array()) return std::nullopt;
  const json::Value root = doc->root();
  const auto sources = raw_elements(text);
  if (!sources || sources->size() != root.size()) return std::nullopt;
  std::vector<RecentEntry> entries;
  entries.reserve(root.size());
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (auto entry = parse_entry(root.at(i), (*sources)[i])) entries.push_back(std::move(*entry));
  }
  return entries;
}

struct LoadedRecent {
  fs::path path;
  RecentFile file;
};

support::Result<LoadedRecent> load_recent(const AppHandle& app) {
  auto path = config_file_path(app, kRecentFile);
  if (!path.ok()) return support::error(std::move(path).error());
  LoadedRecent loaded{std::move(path).value(), {}};
  if (const std::optional<std::string> text = read_whole_file(loaded.path)) {
    loaded.file = parse_recent(*text);
  } else {
    // A file that is there but cannot be read is damaged too; a missing one is an empty list.
    std::error_code ec;
    loaded.file.damaged = fs::is_regular_file(loaded.path, ec);
  }
  return loaded;
}

support::Status save_recent(const fs::path& path, const std::vector<RecentEntry>& entries) {
  const support::Status written = replace_file(path, render_recent_file(entries));
  if (!written.ok()) return support::error("cannot write recent files: " + written.error());
  return {};
}

support::Status save_recent(const AppHandle& app, const std::vector<RecentEntry>& entries) {
  auto path = config_file_path(app, kRecentFile);
  if (!path.ok()) return support::error(std::move(path).error());
  return save_recent(path.value(), entries);
}

// Saves `entries` over a loaded file and answers them, or the save's error. A damaged file is
// first kept aside as recent.json.bad (replacing an older one), so nothing of it is lost.
support::Result<std::string> save_and_reply(const LoadedRecent& loaded,
                                            const std::vector<RecentEntry>& entries) {
  if (loaded.file.damaged) {
    fs::path aside = loaded.path;
    aside += ".bad";
    if (::rename(loaded.path.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
      return support::error("cannot write recent files: " + os_error_text(errno));
    }
  }
  const support::Status saved = save_recent(loaded.path, entries);
  if (!saved.ok()) return support::error(saved.error());
  return render_recent_reply(entries);
}

}  // namespace

std::string recent_name_of(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

RecentFile parse_recent(std::string_view text) {
  if (auto entries = read_entries(text)) return {std::move(*entries), false};
  RecentFile damaged{{}, true};
  if (const auto prefix = whole_elements_prefix(text)) {
    damaged.entries = read_entries(*prefix).value_or(std::vector<RecentEntry>());
  }
  return damaged;
}

std::vector<RecentEntry> normalize_recent(std::vector<RecentEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const RecentEntry& a, const RecentEntry& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return a.opened_at > b.opened_at;
  });
  std::vector<RecentEntry> kept;
  kept.reserve(entries.size());
  std::size_t unpinned = 0;
  for (RecentEntry& e : entries) {
    if (e.pinned || unpinned++ < kMaxUnpinnedRecent) kept.push_back(std::move(e));
  }
  return kept;
}

std::string render_recent_file(const std::vector<RecentEntry>& entries) {
  return render(entries, true);
}
std::string render_recent_reply(const std::vector<RecentEntry>& entries) {
  return render(entries, false);
}

std::uint64_t now_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return millis > 0 ? static_cast<std::uint64_t>(millis) : 0;
}

support::Result<std::string> recent_list(const AppHandle& app) {
  auto loaded = load_recent(app);
  if (!loaded.ok()) return support::error(std::move(loaded).error());
  return render_recent_reply(loaded->file.entries);
}

support::Result<std::string> recent_add(const AppHandle& app, std::string_view path) {
  auto loaded = load_recent(app);
  if (!loaded.ok()) return support::error(std::move(loaded).error());
  std::vector<RecentEntry> entries = std::move(loaded->file.entries);
  const std::uint64_t now = now_millis();
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const RecentEntry& e) { return e.path == path; });
  if (found != entries.end()) {
    found->opened_at = now;
  } else if (std::string name = recent_name_of(path); listable(path, name)) {
    entries.push_back({std::string(path), std::move(name), false, now});
  }
  return save_and_reply(*loaded, normalize_recent(std::move(entries)));
}

support::Result<std::string> recent_remove(const AppHandle& app, std::string_view path) {
  auto loaded = load_recent(app);
  if (!loaded.ok()) return support::error(std::move(loaded).error());
  std::vector<RecentEntry> entries = std::move(loaded->file.entries);
  std::erase_if(entries, [&](const RecentEntry& e) { return e.path == path; });
  return save_and_reply(*loaded, entries);
}

support::Result<std::string> recent_toggle_pin(const AppHandle& app, std::string_view path) {
  auto loaded = load_recent(app);
  if (!loaded.ok()) return support::error(std::move(loaded).error());
  std::vector<RecentEntry> entries = std::move(loaded->file.entries);
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const RecentEntry& e) { return e.path == path; });
  if (found != entries.end()) found->pinned = !found->pinned;
  return save_and_reply(*loaded, normalize_recent(std::move(entries)));
}

support::Result<std::string> recent_clear(const AppHandle& app) {
  const support::Status saved = save_recent(app, {});
  if (!saved.ok()) return support::error(saved.error());
  return render_recent_reply({});
}

}  // namespace larkspan::host
