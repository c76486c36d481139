#include "platform/linux_web_view/context_menu.h"

namespace kestran {
namespace {

bool IsEditingItem(WebKitContextMenuItem* item) {
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return webkit_context_menu_item_get_submenu(item) == nullptr;
    default:
      return false;
  }
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                       WebKitHitTestResult* hit, gpointer) {
  const bool on_text = webkit_hit_test_result_context_is_editable(hit) ||
                       webkit_hit_test_result_context_is_selection(hit);
  // TRUE shows no menu at all.
  return KeepEditingItems(menu, on_text) ? FALSE : TRUE;
}

}  // namespace

bool KeepEditingItems(WebKitContextMenu* menu, bool on_text) {
  // Walk a copy of the list: removing an item changes the menu's own list.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* link = items; link != nullptr; link = link->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(link->data);
    if (!on_text || !IsEditingItem(item)) {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) > 0;
}

void LimitContextMenu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
}

}  // namespace kestran
