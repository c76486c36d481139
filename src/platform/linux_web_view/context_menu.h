// The web view's context menu, cut down to text editing. The engine's own
// menu offers browser commands (back, forward, stop, reload, open or save a
// link or image); a reload on the seed screen would lose the seed, and the
// page is not a site to browse. Main thread only.
#ifndef KESTRAN_PLATFORM_LINUX_WEB_VIEW_CONTEXT_MENU_H_
#define KESTRAN_PLATFORM_LINUX_WEB_VIEW_CONTEXT_MENU_H_

#include <webkit2/webkit2.h>

namespace kestran {

// Keeps in `menu` only cut, copy, paste and select all, and only when
// `on_text` (the pointer is on edited or selected text); removes everything
// else, separators and submenus included. Returns true when an item is left.
bool KeepEditingItems(WebKitContextMenu* menu, bool on_text);

// Shows `view`'s context menu cut down as above, and none when nothing is
// left of it.
void LimitContextMenu(WebKitWebView* view);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_WEB_VIEW_CONTEXT_MENU_H_
