// Writes what the X server shows, all windows on it, to a PNG file: screen_shot <path>. The web
// driver's screenshots hold the page only; the shell's own windows (message boxes) need this.
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) return 2;
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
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
