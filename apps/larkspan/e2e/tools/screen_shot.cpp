// Writes what the X server shows to a PNG file: screen_shot <path> [window]. Without a window, all
// windows on it; with one (an X window id, as xdotool gives it), that window alone, wherever it
// lies. The web driver's screenshots hold the page only; the shell's own windows (message boxes)
// need this.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2 && argc != 3) return 2;
  GdkWindow* window = gdk_get_default_root_window();
  GdkWindow* foreign = nullptr;
  if (argc == 3) {
    foreign = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(),
                                                     std::strtoul(argv[2], nullptr, 0));
    if (!foreign) return 1;
    window = foreign;
  }
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                               gdk_window_get_height(window));
  if (foreign) g_object_unref(foreign);
  if (!shot) return 1;
  GError* error = nullptr;
  const gboolean saved = gdk_pixbuf_save(shot, argv[1], "png", &error, nullptr);
  g_object_unref(shot);
  if (!saved) {
    g_printerr("screen_shot: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  return 0;
}
