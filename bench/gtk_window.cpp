// The limit of the start benchmark's first frame: a bare GTK window of the
// main window's opening size in the page's near-black, with no web view, no
// application registration and no icon. What a window program cannot start
// faster than on this machine.
//
//   kestran_gtk_window
//
// Closing the window ends the program.
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "gtk");
  gtk_window_set_default_size(GTK_WINDOW(window), 680, 900);
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      style, "window { background-color: #0a0a0a; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(style),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // As Kestran does: the window system fills the window with this colour
  // the moment it is mapped, before GTK draws.
  gtk_widget_realize(window);
  const GdkRGBA dark{0x0a / 255.0, 0x0a / 255.0, 0x0a / 255.0, 1.0};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(window), &dark);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
