// The web view's context menu, cut down to text editing: WebView2's own menu
// with only the entries that context_menu_filter.h keeps. Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_CONTEXT_MENU_H_
#define KESTRAN_PLATFORM_WINDOWS_CONTEXT_MENU_H_

#include "WebView2.h"

namespace kestran::webview2 {

// Leaves only the editing entries in the menu that `args` is about to show;
// an empty menu is not shown. Any failure shows no menu at all rather than
// the full one.
HRESULT LimitContextMenu(ICoreWebView2ContextMenuRequestedEventArgs* args);

}  // namespace kestran::webview2

#endif  // KESTRAN_PLATFORM_WINDOWS_CONTEXT_MENU_H_
