#include "platform/windows/context_menu_filter.h"

namespace kestran::win {

bool KeepContextMenuItem(std::wstring_view name, MenuItemKind kind,
                         bool on_text) {
  if (!on_text || kind != MenuItemKind::kCommand) return false;
  return name == L"cut" || name == L"copy" || name == L"paste" ||
         name == L"selectAll";
}

}  // namespace kestran::win
