// Files dragged onto the web view: the page receives enter, over, leave and drop events with the
// paths, and WebKit never sees the drag (so it never navigates to a dropped file). Drags that
// carry no file list (text moved inside the page) stay WebKit's.
#include <deque>
#include <string>
#include <vector>

#include "json/writer.h"
#include "runtime.h"
#include "shell/request.h"

namespace shell {
namespace {

struct DropState {
  Runtime* runtime = nullptr;
  bool active = false;  // a file drag is over the view
  bool asked = false;   // the data of the current drag was requested
  // What each data request still unanswered was for (true: the drop), oldest first; GTK answers
  // them in order, so a drop right after the first motion is not taken for the enter.
  std::deque<bool> requests;
  guint pending_leave = 0;  // GTK sends drag-leave right before drag-drop: leave is deferred
  int x = 0;
  int y = 0;
};

GdkAtom uri_list_atom() {
  return gdk_atom_intern_static_string("text/uri-list");
}

bool carries_files(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  }
  return false;
}

std::string position_json(const DropState& s) {
  return "{\"x\":" + std::to_string(s.x) + ",\"y\":" + std::to_string(s.y) + "}";
}

std::string paths_payload(const std::vector<std::string>& paths, const DropState& s) {
  std::string out = "{\"paths\":[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i) out.push_back(',');
    const GCharsPtr utf8(g_filename_display_name(paths[i].c_str()));
    json::write_string(out, utf8 ? utf8.get() : paths[i].c_str());
  }
  out += "],\"position\":" + position_json(s) + "}";
  return out;
}

void cancel_leave(DropState& s) {
  if (s.pending_leave) {
    g_source_remove(s.pending_leave);
    s.pending_leave = 0;
  }
}

gboolean send_leave(gpointer data) {
  auto* s = static_cast<DropState*>(data);
  s->pending_leave = 0;
  s->asked = false;  // the drag is over even when its enter has not been sent yet
  if (s->active) {
    s->active = false;
    s->runtime->deliver(kDragLeave, "null", false);
  }
  return G_SOURCE_REMOVE;
}

// A file drag is ours: a leave that came before this motion or drop did not end it.
bool take_file_drag(DropState& s, GdkDragContext* context, gint x, gint y) {
  if (!carries_files(context)) return false;
  cancel_leave(s);
  s.x = x;
  s.y = y;
  return true;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                   gpointer data) {
  auto* s = static_cast<DropState*>(data);
  if (!take_file_drag(*s, context, x, y)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (!s->asked) {
    s->asked = true;
    s->requests.push_back(false);
    gtk_drag_get_data(widget, context, uri_list_atom(), time);  // enter follows with the paths
  } else if (s->active) {
    s->runtime->deliver(kDragOver, "{\"position\":" + position_json(*s) + "}", false);
  }
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* s = static_cast<DropState*>(data);
  if (!carries_files(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  cancel_leave(*s);
  s->pending_leave = g_timeout_add(50, send_leave, s);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                 gpointer data) {
  auto* s = static_cast<DropState*>(data);
  if (!take_file_drag(*s, context, x, y)) return FALSE;
  s->requests.push_back(true);
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
             guint, guint time, gpointer data) {
  auto* s = static_cast<DropState*>(data);
  if (gtk_selection_data_get_target(selection) != uri_list_atom()) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(selection, &length);
  if (bytes && length > 0) {
    paths = paths_from_uri_list(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  }
  const bool for_drop = !s->requests.empty() && s->requests.front();
  if (!s->requests.empty()) s->requests.pop_front();
  if (for_drop) {
    s->active = false;
    s->asked = false;
    s->runtime->deliver(kDragDrop, paths_payload(paths, *s), false);
    gtk_drag_finish(context, TRUE, FALSE, time);
    return;
  }
  // An enter whose drag has already been dropped or left is not sent.
  if (!s->active && s->asked) {
    s->active = true;
    s->runtime->deliver(kDragEnter, paths_payload(paths, *s), false);
  }
}

}  // namespace

void connect_file_drops(Runtime& runtime, WebKitWebView* view) {
  auto* state = new DropState{};
  state->runtime = &runtime;
  GtkWidget* widget = GTK_WIDGET(view);
  g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), state);
  g_object_set_data_full(G_OBJECT(widget), "shell-drop-state", state, [](gpointer p) {
    auto* s = static_cast<DropState*>(p);
    cancel_leave(*s);
    delete s;
  });
}

}  // namespace shell
