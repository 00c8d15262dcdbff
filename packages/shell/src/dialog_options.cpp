// Decoding of the dialog options the page sends, and the dialogs' reply forms.
#include "shell/dialog_options.h"

#include "json/value.h"
#include "json/writer.h"

namespace shell {
namespace {

using support::error;

// Reads the optional members of one options object; a present member of the wrong type fails.
class Members {
 public:
  // The size limit is checked before parsing, so an oversized text is never parsed. A JSON null
  // root is accepted: `find` then reports every member as absent, and all options keep their
  // defaults.
  static support::Result<Members> of(std::string_view text) {
    if (text.size() > kMaxOptionsBytes) {
      return error("invalid options: longer than " + std::to_string(kMaxOptionsBytes) + " bytes");
    }
    auto doc = json::read(text);
    if (!doc) return error("invalid options: " + doc.error());
    if (!doc->root().is_object() && !doc->root().is_null()) {
      return error("invalid options: expected an object");
    }
    return Members(std::move(*doc));
  }

  // An absent or null member leaves `out` untouched, so the default stays. A present member must
  // be a string of at most `max_bytes` bytes, or the error names the key.
  support::Status text(std::string_view key, std::size_t max_bytes, std::string& out) const {
    auto v = find(key);
    if (!v || v->is_null()) return {};
    if (!v->is_string()) return type_error(key, "a string");
    if (v->as_string().size() > max_bytes) return too_long(key, max_bytes);
    out = std::string(v->as_string());
    return {};
  }

  support::Status flag(std::string_view key, bool& out) const {
    auto v = find(key);
    if (!v || v->is_null()) return {};
    if (!v->is_bool()) return type_error(key, "a boolean");
    out = v->as_bool();
    return {};
  }

  // Each entry needs a string `name` and an array `extensions`, within the limits on the filter
  // count, name bytes, extensions per filter and bytes per extension. The first violation stops
  // the loop. Filters appended before it stay in `out`, but the parse functions drop the whole
  // options object on error.
  support::Status filters(std::vector<DialogFilter>& out) const {
    auto v = find("filters");
    if (!v || v->is_null()) return {};
    if (!v->is_array()) return type_error("filters", "an array");
    if (v->size() > kMaxFilters) {
      return error("invalid options: `filters` holds more than " + std::to_string(kMaxFilters) +
                   " filters");
    }
    for (std::size_t i = 0; i < v->size(); ++i) {
      const json::Value f = v->at(i);
      auto name = f.is_object() ? f.find("name") : std::nullopt;
      auto exts = f.is_object() ? f.find("extensions") : std::nullopt;
      if (!name || !name->is_string() || !exts || !exts->is_array()) {
        return type_error("filters", "objects with a name and a list of extensions");
      }
      if (name->as_string().size() > kMaxFilterNameBytes) {
        return error("invalid options: a filter's name is longer than " +
                     std::to_string(kMaxFilterNameBytes) + " bytes");
      }
      if (exts->size() > kMaxExtensions) {
        return error("invalid options: a filter holds more than " + std::to_string(kMaxExtensions) +
                     " extensions");
      }
      DialogFilter filter{std::string(name->as_string()), {}};
      for (std::size_t j = 0; j < exts->size(); ++j) {
        if (!exts->at(j).is_string()) return type_error("filters", "extensions as strings");
        if (exts->at(j).as_string().size() > kMaxExtensionBytes) {
          return error("invalid options: a filter's extension is longer than " +
                       std::to_string(kMaxExtensionBytes) + " bytes");
        }
        filter.extensions.emplace_back(exts->at(j).as_string());
      }
      out.push_back(std::move(filter));
    }
    return {};
  }

  // Returns nothing when the root is not an object, which is how the null root reads as "no
  // members".
  std::optional<json::Value> find(std::string_view key) const {
    const json::Value root = doc_.root();
    if (!root.is_object()) return std::nullopt;
    return root.find(key);
  }

 private:
  explicit Members(json::Document doc) : doc_(std::move(doc)) {}
  static support::Status too_long(std::string_view key, std::size_t max_bytes) {
    return error("invalid options: `" + std::string(key) + "` is longer than " +
                 std::to_string(max_bytes) + " bytes");
  }
  static support::Status type_error(std::string_view key, std::string_view expected) {
    return error("invalid options: `" + std::string(key) + "` must be " + std::string(expected));
  }
  json::Document doc_;
};

// Runs each step in order and stops at the first failure.
template <typename... Steps>
support::Status all(Steps&&... steps) {
  // The fold over `&&` short-circuits: each step stores its status in `result`, and the next step
  // runs only while that status is ok. `result` therefore ends as the first failure, or as success
  // when every step passed.
  support::Status result;
  (void)((result = steps(), result.ok()) && ...);
  return result;
}

}  // namespace

// Members are read in the fixed order listed, and only the first failure is reported. Members that
// are not listed here are ignored.
support::Result<OpenDialogOptions> parse_open_options(std::string_view json_text) {
  auto m = Members::of(json_text);
  if (!m) return error(m.error());
  OpenDialogOptions o;
  auto st = all([&] { return m->text("title", kMaxTitleBytes, o.title); },
                [&] { return m->flag("multiple", o.multiple); },
                [&] { return m->flag("directory", o.directory); },
                [&] { return m->text("defaultPath", kMaxPathBytes, o.default_path); },
                [&] { return m->filters(o.filters); });
  if (!st) return error(st.error());
  return o;
}

// Only `title`, `defaultPath` and `filters` are read. Members such as `multiple` or `directory`
// are ignored for a save dialog.
support::Result<SaveDialogOptions> parse_save_options(std::string_view json_text) {
  auto m = Members::of(json_text);
  if (!m) return error(m.error());
  SaveDialogOptions o;
  auto st = all([&] { return m->text("title", kMaxTitleBytes, o.title); },
                [&] { return m->text("defaultPath", kMaxPathBytes, o.default_path); },
                [&] { return m->filters(o.filters); });
  if (!st) return error(st.error());
  return o;
}

// Unlike the other options, `message` is required and must be a string, so a null root fails here.
support::Result<MessageDialogOptions> parse_message_options(std::string_view json_text) {
  auto m = Members::of(json_text);
  if (!m) return error(m.error());
  MessageDialogOptions o;
  auto message = m->find("message");
  if (!message || !message->is_string())
    return error("invalid options: `message` must be a string");
  if (message->as_string().size() > kMaxMessageBytes) {
    return error("invalid options: `message` is longer than " + std::to_string(kMaxMessageBytes) +
                 " bytes");
  }
  o.message = std::string(message->as_string());
  // `kind` is matched exactly. "warning" and "error" set the kind, while "info", an empty string
  // or an absent member leave `o.kind` at its default. Any other spelling, such as "Warning",
  // fails.
  std::string kind;
  auto st = all([&] { return m->text("title", kMaxTitleBytes, o.title); },
                [&] { return m->text("kind", kMaxTitleBytes, kind); });
  if (!st) return error(st.error());
  if (kind == "warning") {
    o.kind = MessageKind::warning;
  } else if (kind == "error") {
    o.kind = MessageKind::error;
  } else if (!kind.empty() && kind != "info") {
    return error("invalid options: `kind` must be info, warning or error");
  }
  return o;
}

// An empty list gives JSON null. In single mode only the first path is written as a string, for
// example {"/a","/b"} gives "/a". In multiple mode the result is an array, for example
// ["/a","/b"].
std::string open_dialog_reply(const std::vector<std::string>& paths, bool multiple) {
  if (paths.empty()) return "null";
  std::string out;
  if (!multiple) {
    json::write_string(out, paths.front());
    return out;
  }
  out.push_back('[');
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i) out.push_back(',');
    json::write_string(out, paths[i]);
  }
  out.push_back(']');
  return out;
}

// Either JSON null, when no path was chosen, or the path as a JSON string.
std::string save_dialog_reply(const std::optional<std::string>& path) {
  if (!path) return "null";
  std::string out;
  json::write_string(out, *path);
  return out;
}

// Empty extensions are skipped, "*" stays as it is, and every other extension gets a "*." prefix.
// For example, {"png", "", "*"} gives {"*.png", "*"}.
std::vector<std::string> filter_patterns(const DialogFilter& filter) {
  std::vector<std::string> patterns;
  for (const auto& ext : filter.extensions) {
    if (ext.empty()) continue;
    patterns.push_back(ext == "*" ? std::string("*") : "*." + ext);
  }
  return patterns;
}

}  // namespace shell
