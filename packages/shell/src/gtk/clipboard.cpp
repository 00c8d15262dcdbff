// The system clipboard, written natively: large texts reach it without passing through the page.
#include <gtk/gtk.h>

#include <string>
#include <utility>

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

}  // namespace

void AppHandle::write_clipboard(std::string text) const {
  // Runs at once on the main thread, else is queued for it: GTK is not thread-safe.
  g_main_context_invoke(nullptr, take_clipboard, new ClipboardText{std::move(text)});
}

}  // namespace shell
