#include "platform/windows/context_menu.h"

#include "platform/windows/context_menu_filter.h"
#include "platform/windows/webview2_com.h"

namespace kestran::webview2 {
namespace {

using win::KeepContextMenuItem;
using win::MenuItemKind;

MenuItemKind KindOf(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND:
      return MenuItemKind::kCommand;
    case COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX:
      return MenuItemKind::kCheckBox;
    case COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO:
      return MenuItemKind::kRadio;
    case COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR:
      return MenuItemKind::kSeparator;
    default:
      return MenuItemKind::kSubmenu;
  }
}

}  // namespace

HRESULT LimitContextMenu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND target_kind{};
  BOOL editable = FALSE;
  UINT32 count = 0;
  if (FAILED(args->get_MenuItems(items.Put())) || !items ||
      FAILED(args->get_ContextMenuTarget(target.Put())) || !target ||
      FAILED(target->get_Kind(&target_kind)) ||
      FAILED(target->get_IsEditable(&editable)) ||
      FAILED(items->get_Count(&count))) {
    return args->put_Handled(TRUE);
  }
  const bool on_text =
      editable ||
      target_kind == COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT;
  for (UINT32 i = count; i-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    TaskString name;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
    const bool read = SUCCEEDED(items->GetValueAtIndex(i, item.Put())) &&
                      item && SUCCEEDED(item->get_Name(name.Put())) &&
                      SUCCEEDED(item->get_Kind(&kind));
    if (!read || !KeepContextMenuItem(name.Get(), KindOf(kind), on_text)) {
      if (FAILED(items->RemoveValueAtIndex(i))) return args->put_Handled(TRUE);
    }
  }
  if (FAILED(items->get_Count(&count)) || count == 0) {
    return args->put_Handled(TRUE);
  }
  return S_OK;
}

}  // namespace kestran::webview2
