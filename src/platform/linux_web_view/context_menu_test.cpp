// The context menu's cut-down: menus as the engine builds them for the
// places a user may right-click, and what is left of each.
#include "platform/linux_web_view/context_menu.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace kestran {
namespace {

using Actions = std::vector<WebKitContextMenuAction>;

WebKitContextMenu* MenuOf(const Actions& actions) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (WebKitContextMenuAction action : actions) {
    webkit_context_menu_append(
        menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                  ? webkit_context_menu_item_new_separator()
                  : webkit_context_menu_item_new_from_stock_action(action));
  }
  return menu;
}

Actions ActionsOf(WebKitContextMenu* menu) {
  Actions actions;
  for (GList* link = webkit_context_menu_get_items(menu); link != nullptr;
       link = link->next) {
    actions.push_back(webkit_context_menu_item_get_stock_action(
        static_cast<WebKitContextMenuItem*>(link->data)));
  }
  return actions;
}

constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

TEST(ContextMenu, KeepsOnlyEditingItemsOnText) {
  struct Case {
    const char* where;
    bool on_text;
    Actions engine;
    Actions kept;
  };
  const Case kCases[] = {
      {"page background",
       false,
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
        WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       {}},
      {"link",
       false,
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
       {}},
      {"image",
       false,
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD},
       {}},
      {"selected text",
       true,
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
      {"text field",
       true,
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
        WEBKIT_CONTEXT_MENU_ACTION_UNICODE, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"editing items away from text",
       false,
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.where);
    WebKitContextMenu* menu = MenuOf(c.engine);
    EXPECT_EQ(KeepEditingItems(menu, c.on_text), !c.kept.empty());
    EXPECT_EQ(ActionsOf(menu), c.kept);
    g_object_unref(menu);
  }
}

}  // namespace
}  // namespace kestran
