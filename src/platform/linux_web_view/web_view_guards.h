// What the web view must not do in this program: zoom, follow a dropped file
// or any address outside the private origin, open further windows, or offer
// more in its context menu than text editing.
#ifndef KESTRAN_PLATFORM_LINUX_WEB_VIEW_WEB_VIEW_GUARDS_H_
#define KESTRAN_PLATFORM_LINUX_WEB_VIEW_WEB_VIEW_GUARDS_H_

#include <webkit2/webkit2.h>

namespace kestran {

// Installs the guards on `view` inside `window`. Zoom guards are installed
// only when `zoom_enabled` is false.
void GuardWebView(GtkWindow* window, WebKitWebView* view, bool zoom_enabled);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_WEB_VIEW_WEB_VIEW_GUARDS_H_
