// The recent-files list: its file form, its reply form and the updates.
#include "host/recent.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

#include "host/json_members.h"
#include "host/replace_file.h"
#include "host/stores.h"
#include "json/value.h"
#include "json/writer.h"

namespace larkspan::host {
namespace {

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

// Fills `entry` from the four values in member order; false when one has the wrong type.
bool fill(RecentEntry& entry, const json::Value& path, const json::Value& name,
          const json::Value& pinned, const json::Value& opened_at) {
  const auto millis = as_u64(opened_at);
  if (!path.is_string() || !name.is_string() || !pinned.is_bool() || !millis) return false;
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

support::Result<std::vector<RecentEntry>> load_recent(const AppHandle& app) {
  auto path = config_file_path(app, kRecentFile);
  if (!path.ok()) return support::error(std::move(path).error());
  const std::optional<std::string> text = read_whole_file(path.value());
  if (!text) return std::vector<RecentEntry>();
  return parse_recent(*text).value_or(std::vector<RecentEntry>());
}

support::Status save_recent(const AppHandle& app, const std::vector<RecentEntry>& entries) {
  auto path = config_file_path(app, kRecentFile);
  if (!path.ok()) return support::error(std::move(path).error());
  const support::Status written = replace_file(path.value(), render_recent_file(entries));
  if (!written.ok()) return support::error("cannot write recent files: " + written.error());
  return {};
}

// Saves `entries` and answers them, or the save's error.
support::Result<std::string> save_and_reply(const AppHandle& app,
                                            const std::vector<RecentEntry>& entries) {
  const support::Status saved = save_recent(app, entries);
  if (!saved.ok()) return support::error(saved.error());
  return render_recent_reply(entries);
}

}  // namespace

std::string recent_name_of(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::optional<std::vector<RecentEntry>> parse_recent(std::string_view text) {
  auto doc = json::read(text);
  if (!doc.ok() || !doc->root().is_array()) return std::nullopt;
  const json::Value root = doc->root();
  const auto sources = raw_elements(text);
  if (!sources || sources->size() != root.size()) return std::nullopt;
  std::vector<RecentEntry> entries;
  entries.reserve(root.size());
  for (std::size_t i = 0; i < root.size(); ++i) {
    auto entry = parse_entry(root.at(i), (*sources)[i]);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  return entries;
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
  auto entries = load_recent(app);
  if (!entries.ok()) return support::error(std::move(entries).error());
  return render_recent_reply(entries.value());
}

support::Result<std::string> recent_add(const AppHandle& app, std::string_view path) {
  auto loaded = load_recent(app);
  if (!loaded.ok()) return support::error(std::move(loaded).error());
  std::vector<RecentEntry> entries = std::move(loaded).value();
  const std::uint64_t now = now_millis();
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const RecentEntry& e) { return e.path == path; });
  if (found != entries.end()) {
    found->opened_at = now;
  } else {
    entries.push_back({std::string(path), recent_name_of(path), false, now});
  }
  return save_and_reply(app, normalize_recent(std::move(entries)));
}

support::Result<std::string> recent_remove(const AppHandle& app, std::string_view path) {
  auto loaded = load_recent(app);
  if (!loaded.ok()) return support::error(std::move(loaded).error());
  std::vector<RecentEntry> entries = std::move(loaded).value();
  std::erase_if(entries, [&](const RecentEntry& e) { return e.path == path; });
  return save_and_reply(app, entries);
}

support::Result<std::string> recent_toggle_pin(const AppHandle& app, std::string_view path) {
  auto loaded = load_recent(app);
  if (!loaded.ok()) return support::error(std::move(loaded).error());
  std::vector<RecentEntry> entries = std::move(loaded).value();
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const RecentEntry& e) { return e.path == path; });
  if (found != entries.end()) found->pinned = !found->pinned;
  return save_and_reply(app, normalize_recent(std::move(entries)));
}

support::Result<std::string> recent_clear(const AppHandle& app) {
  return save_and_reply(app, {});
}

}  // namespace larkspan::host
