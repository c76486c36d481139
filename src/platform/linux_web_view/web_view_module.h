// The web view lives in a loadable module of its own, kestran-webview.so,
// which links WebKitGTK. A program linked with WebKit loads and relocates its
// ~170 libraries before main() runs (about 100 ms here, more than GTK needs
// to show a window); with the module the program shows its window first and
// lets a worker thread load WebKit meanwhile (web_view_loader.h).
//
// This header is the whole interface between the two. Both are built from
// the same tree at the same time and carry the same build identity
// (platform/linux_web_view/build_identity.h, made by CMake): a module from any
// other build, whose record may be laid out otherwise, is refused.
#ifndef KESTRAN_PLATFORM_LINUX_WEB_VIEW_WEB_VIEW_MODULE_H_
#define KESTRAN_PLATFORM_LINUX_WEB_VIEW_WEB_VIEW_MODULE_H_

#include <gtk/gtk.h>

#include "host/host_config.h"
#include "host/pending_link.h"
#include "host/token_store.h"
#include "platform/linux_web_view/build_identity.h"

namespace kestran {

inline constexpr char kWebViewModuleFile[] = "kestran-webview.so";
inline constexpr char kWebViewModuleEntry[] = "kestran_web_view_module";

struct WebViewModule {
  // kWebViewBuild of the module's build. First, so that a program can read
  // it in a record of any other build.
  const char* build;
  // Fills `window` with the web view, which loads the page from the private
  // origin and reaches `store` and `link` through the page's token
  // messages. `config`, `store` and `link` must outlive the window. Main
  // thread only.
  void (*add_web_view)(GtkWindow* window, const HostConfig& config,
                       TokenStore& store, PendingLink& link);
  // Tells the page in a window it filled that a `monero:` link waits.
  void (*announce_link)(GtkWindow* window);
};

}  // namespace kestran

extern "C" {
// The module's one exported symbol (kWebViewModuleEntry).
using KestranWebViewModuleEntry = const kestran::WebViewModule* (*)();
}

#endif  // KESTRAN_PLATFORM_LINUX_WEB_VIEW_WEB_VIEW_MODULE_H_
