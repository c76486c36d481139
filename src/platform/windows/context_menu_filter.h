// Which entries of the web view's own context menu stay: only cut, copy,
// paste and select all, as on Linux. Back, Reload, Save as, Print and the
// like would let a reload lose the seed screen or write the seed to disk.
// Pure function; any thread.
#ifndef KESTRAN_PLATFORM_WINDOWS_CONTEXT_MENU_FILTER_H_
#define KESTRAN_PLATFORM_WINDOWS_CONTEXT_MENU_FILTER_H_

#include <string_view>

namespace kestran::win {

enum class MenuItemKind { kCommand, kCheckBox, kRadio, kSeparator, kSubmenu };

// True for an entry that stays: a plain command named "cut", "copy",
// "paste" or "selectAll" (WebView2's names for them), in a menu opened on
// editable or selected text (`on_text`). Separators, submenus and every
// other entry go; a menu left empty is not shown at all.
bool KeepContextMenuItem(std::wstring_view name, MenuItemKind kind,
                         bool on_text);

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_CONTEXT_MENU_FILTER_H_
