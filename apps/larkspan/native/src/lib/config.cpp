// The shell configuration built into the app: window, policy, capability, files and icon.
#include "lib/config.h"

#include "state/identity.h"

#if __has_include("assets/embedded.h") && defined(LARKSPAN_HAVE_ASSETS)
#include "assets/embedded.h"
#define LARKSPAN_EMBEDDED 1
#endif

namespace larkspan::lib {

const char* const kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; script-src 'self'; connect-src 'self' ipc:; object-src 'none'; "
    "base-uri 'self'; frame-src 'none'";

namespace {

shell::FileTable file_table() {
  shell::FileTable files;
#ifdef LARKSPAN_EMBEDDED
  files.file = [](std::string_view path) { return assets::file_bytes(path); };
  files.global_script_hashes = assets::global_script_hashes();
  files.page_script_hashes = [](std::string_view page) { return assets::page_script_hashes(page); };
#else
  // Built without the front end: one plain page says so.
  files.file = [](std::string_view path) -> std::optional<std::string> {
    if (path != "/index.html") return std::nullopt;
    return std::string(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Larkspan</title>"
        "</head><body><p>The front end is not built.</p></body></html>");
  };
#endif
  return files;
}

std::optional<shell::Icon> window_icon() {
#ifdef LARKSPAN_EMBEDDED
  const auto rgba = assets::window_icon_rgba();
  if (rgba.size() != assets::kWindowIconBytes) return std::nullopt;
  return shell::Icon{static_cast<int>(assets::kWindowIconSide),
                     static_cast<int>(assets::kWindowIconSide),
                     {rgba.begin(), rgba.end()}};
#else
  return std::nullopt;
#endif
}

}  // namespace

support::Result<shell::Context> build_context() {
  shell::Context c;
  c.product_name = std::string(kProductName);
  c.program_name = std::string(kPackageName);
  c.version = std::string(kVersion);
  c.identifier = std::string(kAppIdentifier);

  c.window.label = "main";
  c.window.page = "index.html";
  c.window.title = std::string(kProductName);
  c.window.width = 1280;
  c.window.height = 840;
  c.window.min_width = 720;
  c.window.min_height = 480;
  c.window.resizable = true;
  c.window.file_drop = true;

  c.content_security_policy = kContentSecurityPolicy;
  // The page may listen for events (the bridge's listen and unlisten), close and destroy its
  // window, use the open, save and message dialogs and read the clipboard's text: the shell
  // operations it calls, and nothing else of the shell (not its default set of queries, menus
  // and tray, which the page never uses). Program commands are not subject to it.
  c.capabilities.push_back(
      shell::Capability{"default",
                        {"main"},
                        true,
                        {"event.listen", "event.unlisten", "window.close", "window.destroy",
                         "dialog.open", "dialog.save", "dialog.message", "clipboard.read_text",
                         "clipboard.take_text", "clipboard.text_piece"}});

  c.files = file_table();
  if (!c.files.file || !c.files.file("/index.html")) {
    return support::error("the embedded files hold no /index.html");
  }
  c.icon = window_icon();
#ifdef LARKSPAN_EMBEDDED
  if (!c.icon) return support::error("the embedded window icon is not 32 x 32 RGBA");
#endif
#ifdef LARKSPAN_DEV_SERVER
  // Development builds show the front end's development server instead (vite, port 1420).
  c.dev_url = "http://127.0.0.1:1420/";
#endif
  return c;
}

}  // namespace larkspan::lib
