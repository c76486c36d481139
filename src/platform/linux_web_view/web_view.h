// The main window's web view: a WebKit view with its own web context, the
// private scheme, the token bridge and the guards. Part of the web-view
// module (web_view_module.h). Main thread only.
#ifndef KESTRAN_PLATFORM_LINUX_WEB_VIEW_WEB_VIEW_H_
#define KESTRAN_PLATFORM_LINUX_WEB_VIEW_WEB_VIEW_H_

#include <gtk/gtk.h>

#include "host/host_config.h"
#include "host/pending_link.h"
#include "host/token_store.h"

namespace kestran {

// Adds the web view to `window`, shows it, gives it the focus and starts
// loading the page, which takes the waiting `monero:` link from `link`.
// `config`, `store` and `link` must outlive the window.
void AddWebView(GtkWindow* window, const HostConfig& config, TokenStore& store,
                PendingLink& link);

// Tells the page in `window` (filled by AddWebView) that a link waits.
void AnnounceLinkInWindow(GtkWindow* window);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_WEB_VIEW_WEB_VIEW_H_
