// The system clipboard, written natively (large texts reach it without passing through the page)
// and read through the plug-in "clipboard" (GTK takes every text target an owner may offer, where
// the web view's own read takes only some of them).
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

#include "json/writer.h"
#include "runtime.h"
#include "shell/app.h"

namespace shell {
namespace {

// The text the clipboard offers while the application owns it; GTK frees it (clear) when another
// owner takes the clipboard over, and hands it out (get) on every paste without a copy of ours.
struct ClipboardText {
  std::string text;
};

void offer_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const std::string& text = static_cast<ClipboardText*>(data)->text;
  gtk_selection_data_set_text(selection, text.data(), static_cast<gint>(text.size()));
}

void drop_text(GtkClipboard*, gpointer data) {
  delete static_cast<ClipboardText*>(data);
}

gboolean take_clipboard(gpointer data) {
  auto* owned = static_cast<ClipboardText*>(data);
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), offer_text,
                                   drop_text, owned)) {
    delete owned;  // not taken: GTK calls neither function
  }
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
  return G_SOURCE_REMOVE;
}

struct TextRequest {
  Responder responder;
};

// GTK calls this once, on the main thread, when the owner has answered (or has not, in time):
// the text in UTF-8, or none when the clipboard holds no text.
void text_received(GtkClipboard*, const gchar* text, gpointer data) {
  const std::unique_ptr<TextRequest> request(static_cast<TextRequest*>(data));
  if (text == nullptr) return request->responder.resolve("null");
  std::string reply;
  json::write_string(reply, text);
  request->responder.resolve(std::move(reply));
}

class ClipboardPlugin final : public NativePlugin {
 public:
  std::string_view name() const override { return "clipboard"; }

  bool handle(Runtime&, std::string_view op, std::string_view, Responder& responder) override {
    if (op != "read_text") return false;
    // Asks the owner and returns at once: the answer comes through the main loop, which keeps
    // running meanwhile, however long the owner takes to hand over a large text.
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text_received,
                               new TextRequest{std::move(responder)});
    return true;
  }
};

}  // namespace

void AppHandle::write_clipboard(std::string text) const {
  // Runs at once on the main thread, else is queued for it: GTK is not thread-safe.
  g_main_context_invoke(nullptr, take_clipboard, new ClipboardText{std::move(text)});
}

std::unique_ptr<Plugin> clipboard_plugin() {
  return std::make_unique<ClipboardPlugin>();
}

}  // namespace shell
