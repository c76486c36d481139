// The main window: a window of the GTK application, filled by the web view
// that shows the page from the private origin. Main thread only.
#ifndef KESTRAN_PLATFORM_LINUX_MAIN_WINDOW_H_
#define KESTRAN_PLATFORM_LINUX_MAIN_WINDOW_H_

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "host/host_config.h"
#include "host/pending_link.h"
#include "host/token_store.h"
#include "platform/linux/web_view_loader.h"

namespace kestran {

struct MainWindow {
  GtkWindow* window = nullptr;  // owned by GTK; null on failure
  std::string error;            // what went wrong, when window is null
};

// Creates the window described by `config`'s "main" settings as a window of
// `app` and shows it, in the page's background, before the web engine is
// there.
MainWindow ShowMainWindow(GtkApplication* app, const HostConfig& config);

// Fills `window` with the web view from `web_view`, waiting for the module
// to be loaded, and starts loading the page. The page's token store comes
// from `page_store`, called only once the web view is there; the page takes
// the waiting link from `link`. `config`, the store and `link` must outlive
// the window. On failure the window is destroyed and
// the reason returned; otherwise the result is empty.
std::string AddPage(GtkWindow* window, const HostConfig& config,
                    WebViewLoader& web_view,
                    const std::function<TokenStore&()>& page_store,
                    PendingLink& link);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_MAIN_WINDOW_H_
