#include "platform/linux/main_window.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/linux_web_view/page_background.h"

namespace kestran {
namespace {

void SetGeometry(GtkWindow* gtk_window, const WindowSettings& window) {
  gtk_window_set_default_size(gtk_window, static_cast<gint>(window.width),
                              static_cast<gint>(window.height));
  GdkGeometry hints{};
  int mask = 0;
  if (window.minWidth || window.minHeight) {
    hints.min_width = static_cast<gint>(window.minWidth.value_or(0));
    hints.min_height = static_cast<gint>(window.minHeight.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (window.maxWidth || window.maxHeight) {
    hints.max_width = static_cast<gint>(window.maxWidth.value_or(G_MAXINT));
    hints.max_height = static_cast<gint>(window.maxHeight.value_or(G_MAXINT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) {
    gtk_window_set_geometry_hints(gtk_window, nullptr, &hints,
                                  static_cast<GdkWindowHints>(mask));
  }
  gtk_window_set_resizable(gtk_window, window.resizable);
  if (window.center) {
    gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  }
  if (window.maximized) gtk_window_maximize(gtk_window);
  if (window.fullscreen) gtk_window_fullscreen(gtk_window);
}

void SetWindowBackground(GtkWindow* gtk_window) {
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, kWindowStyle, -1, nullptr);
  gtk_style_context_add_provider(
      gtk_widget_get_style_context(GTK_WIDGET(gtk_window)),
      GTK_STYLE_PROVIDER(style), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
}

// The window icon as a pixbuf that borrows the static pixels, or null when
// there is none. Making it is cheap; handing it to the window is not (GTK
// converts it for the window system), so that waits for the first frame.
GdkPixbuf* NewIcon(const WindowIcon& icon) {
  if (icon.rgba == nullptr) return nullptr;
  return gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8,
                                  icon.width, icon.height, icon.width * 4,
                                  nullptr, nullptr);
}

void SetIcon(GtkWindow* gtk_window, GdkPixbuf* icon) {
  if (icon == nullptr) return;
  gtk_window_set_default_icon(icon);
  gtk_window_set_icon(gtk_window, icon);
}

// The window and its icon, until the loop is idle.
struct PendingIcon {
  GtkWindow* window;  // a reference of its own
  GdkPixbuf* icon;    // owned
};

gboolean SetIconWhenIdle(gpointer data) {
  auto* pending = static_cast<PendingIcon*>(data);
  SetIcon(pending->window, pending->icon);
  return G_SOURCE_REMOVE;
}

void FreePendingIcon(gpointer data) {
  auto* pending = static_cast<PendingIcon*>(data);
  g_object_unref(pending->icon);
  g_object_unref(pending->window);
  delete pending;
}

}  // namespace

MainWindow ShowMainWindow(GtkApplication* app, const HostConfig& config) {
  const WindowSettings* settings = &config.mainWindow;
  if (config.assets == nullptr) {
    return {nullptr, "the configuration has no page to show"};
  }
  // A window of the application: the application lives as long as it does,
  // and the desktop ties it to the application's identifier.
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  // Fixed: the page's document title never replaces it, as nothing here
  // listens to the web view's title.
  gtk_window_set_title(window, settings->title.c_str());
  gtk_window_set_role(window, settings->label.c_str());
  SetGeometry(window, *settings);
  gtk_window_set_decorated(window, settings->decorations);
  gtk_window_set_deletable(window, settings->closable);
  gtk_window_set_skip_taskbar_hint(window, settings->skipTaskbar);
  gtk_window_set_keep_above(window, settings->alwaysOnTop);
  gtk_window_set_keep_below(window, settings->alwaysOnBottom);
  gtk_window_set_accept_focus(window, settings->focusable);
  gtk_window_set_focus_on_map(window, settings->focus);
  GdkPixbuf* icon = NewIcon(config.icon);
  if (config.icon.rgba != nullptr && icon == nullptr) {
    gtk_widget_destroy(GTK_WIDGET(window));
    return {nullptr, "the window icon could not be made"};
  }
  SetWindowBackground(window);

  if (settings->visible) {
    // The window goes on screen first, before the web engine starts, which
    // takes hundreds of milliseconds (and before its libraries have even
    // finished loading). The window system fills it with its
    // background the moment it is mapped, before GTK or the engine draw:
    // without one set, that first frame is whatever lay beneath it.
    gtk_widget_realize(GTK_WIDGET(window));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(gtk_widget_get_window(GTK_WIDGET(window)),
                                   &kPageBackground);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(GTK_WIDGET(window));
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window)));
  }
  // Handing the large icon to the window system takes tens of milliseconds;
  // it waits until the loop has nothing more urgent to do, which is after
  // the page has been asked for.
  if (icon != nullptr) {
    g_idle_add_full(G_PRIORITY_LOW, SetIconWhenIdle,
                    new PendingIcon{GTK_WINDOW(g_object_ref(window)), icon},
                    FreePendingIcon);
  }
  return {window, ""};
}

std::string AddPage(GtkWindow* window, const HostConfig& config,
                    WebViewLoader& web_view,
                    const std::function<TokenStore&()>& page_store,
                    PendingLink& link) {
  const LoadedWebView& loaded = web_view.Wait();
  if (loaded.module == nullptr) {
    gtk_widget_destroy(GTK_WIDGET(window));
    return loaded.error;
  }
  loaded.module->add_web_view(window, config, page_store(), link);
  return "";
}

}  // namespace kestran
