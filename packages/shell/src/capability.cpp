// The capability check: known operations, the default set and the window's grants.
#include "shell/capability.h"

#include <algorithm>
#include <array>

namespace shell {
namespace {

// The default operations, family by family.
constexpr std::array<std::string_view, 92> kDefaults{
    // application
    "app.version", "app.name", "app.shell_version", "app.identifier", "app.bundle_type",
    "app.register_listener", "app.remove_listener", "app.supports_multiple_windows",
    // events
    "event.emit", "event.emit_to", "event.listen", "event.unlisten",
    // images
    "image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size",
    // menus
    "menu.new", "menu.create_default", "menu.get", "menu.items", "menu.insert", "menu.append",
    "menu.prepend", "menu.remove", "menu.remove_at", "menu.text", "menu.set_text",
    "menu.is_checked", "menu.set_checked", "menu.is_enabled", "menu.set_enabled",
    "menu.set_accelerator", "menu.set_icon", "menu.popup", "menu.set_as_app_menu",
    "menu.set_as_window_menu", "menu.set_as_help_menu", "menu.set_as_windows_menu",
    // paths
    "path.resolve_directory", "path.resolve", "path.normalize", "path.join", "path.dirname",
    "path.extname", "path.basename", "path.is_absolute",
    // resources
    "resources.close",
    // tray
    "tray.new", "tray.get", "tray.remove", "tray.set_icon", "tray.set_icon_as_template",
    "tray.set_menu", "tray.set_show_menu_on_left_click", "tray.set_temp_dir_path", "tray.set_title",
    "tray.set_tooltip", "tray.set_visible", "tray.set_icon_with_as_template",
    // web view
    "webview.list", "webview.position", "webview.size", "webview.toggle_devtools",
    // window: read-only queries, then toggle maximise
    "window.title", "window.theme", "window.inner_position", "window.outer_position",
    "window.inner_size", "window.outer_size", "window.scale_factor", "window.current_monitor",
    "window.primary_monitor", "window.available_monitors", "window.monitor_from_point",
    "window.cursor_position", "window.list", "window.activity_name", "window.scene_identifier",
    "window.is_always_on_top", "window.is_closable", "window.is_decorated", "window.is_enabled",
    "window.is_focused", "window.is_fullscreen", "window.is_maximizable", "window.is_maximized",
    "window.is_minimizable", "window.is_minimized", "window.is_resizable", "window.is_visible",
    "window.toggle_maximize"};

// Operations that exist but are granted only by name.
constexpr std::array<std::string_view, 20> kByName{
    "dialog.open",           "dialog.save",         "dialog.message",      "dialog.ask",
    "dialog.confirm",        "window.close",        "window.destroy",      "window.set_title",
    "window.set_size",       "window.minimize",     "window.maximize",     "window.unmaximize",
    "window.hide",           "window.show",         "window.set_focus",    "window.start_dragging",
    "window.set_fullscreen", "clipboard.read_text", "clipboard.take_text", "clipboard.text_piece"};

// Built once, on the first call, as a function-local static: the defaults first, then the by-name
// operations. The vector lives until the program ends, so the spans that `known_operations` hands
// out stay valid.
const std::vector<std::string_view>& all_operations() {
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> v(kDefaults.begin(), kDefaults.end());
    v.insert(v.end(), kByName.begin(), kByName.end());
    return v;
  }();
  return all;
}

// A linear search over every known operation, whether it is granted by default or only by name.
bool is_known(std::string_view op) {
  const auto& all = all_operations();
  return std::find(all.begin(), all.end(), op) != all.end();
}

}  // namespace

// A view of the static list from `all_operations`; it stays valid for the life of the program.
std::span<const std::string_view> known_operations() {
  return all_operations();
}
// Only the default family. The by-name operations are never part of it.
std::span<const std::string_view> default_operations() {
  return kDefaults;
}

// Each capability becomes one Resolved entry with its windows, its `local_only` flag and a set of
// operations. The permission `kDefaultPermissions` expands to every default, and any other known
// name adds itself. Because the operations are a set, duplicates collapse. For example,
// permissions {kDefaultPermissions, "dialog.open"} give all defaults plus `dialog.open`. One
// unknown permission fails the whole build with an error naming the capability and the permission,
// so no partial AccessControl is returned.
support::Result<AccessControl> AccessControl::build(std::span<const Capability> capabilities) {
  AccessControl ac;
  for (const auto& cap : capabilities) {
    Resolved r;
    r.windows = cap.windows;
    r.local_only = cap.local_only;
    for (const auto& perm : cap.permissions) {
      if (perm == kDefaultPermissions) {
        r.operations.insert(kDefaults.begin(), kDefaults.end());
      } else if (is_known(perm)) {
        r.operations.insert(perm);
      } else {
        return support::error("capability " + cap.identifier + ": unknown permission " + perm);
      }
    }
    ac.resolved_.push_back(std::move(r));
  }
  return ac;
}

// Grants are unioned: the first capability that lists the window, admits the page's origin and
// holds the operation allows the call. For example, a non-local page on window "main" asking for
// `window.close` skips a `local_only` capability that grants it, and is refused unless another
// capability grants it too.
support::Status AccessControl::check(std::string_view window, bool local,
                                     std::string_view operation) const {
  for (const auto& r : resolved_) {
    if (r.local_only && !local) continue;
    if (std::find(r.windows.begin(), r.windows.end(), window) == r.windows.end()) continue;
    if (r.operations.contains(operation)) return {};
  }
  return support::error("shell operation `" + std::string(operation) +
                        "` is not allowed on window `" + std::string(window) + "`");
}

// Collects the operations of every capability that lists the window. It does not look at
// `local_only`, so the set can hold operations that `check` refuses for a page that is not local.
std::set<std::string> AccessControl::allowed(std::string_view window) const {
  std::set<std::string> out;
  for (const auto& r : resolved_) {
    if (std::find(r.windows.begin(), r.windows.end(), window) == r.windows.end()) continue;
    out.insert(r.operations.begin(), r.operations.end());
  }
  return out;
}

}  // namespace shell
