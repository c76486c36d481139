// What the web view must not do in this program: show anything but the page
// itself. Navigations that leave the private origin are cancelled and no
// second window ever opens, so nothing else ever reaches the token store.
// The page needs no permission, so every request is denied (the clipboard
// write it makes is the engine's own). The context menu keeps only its
// editing entries (context_menu.h). Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_GUARDS_H_
#define KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_GUARDS_H_

#include "WebView2.h"

namespace kestran::webview2 {

// Installs the guards on `view`; fails when one cannot be installed (the
// web view is then not started).
HRESULT GuardWebView(ICoreWebView2* view);

}  // namespace kestran::webview2

#endif  // KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_GUARDS_H_
