#include "platform/linux_web_view/web_view_guards.h"

#include "core/origin_rule.h"
#include "platform/linux_web_view/context_menu.h"
#include "platform/linux_web_view/private_origin.h"

namespace kestran {
namespace {

// The page is laid out for one scale, so every zoom gesture is swallowed:
// Control with plus, minus or 0 (main or keypad keys), Control with the
// wheel, and touchpad pinches. The zoom level is also held at 1 in case the
// engine changes it by a path not listed here.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
  if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) != 0;
}

gboolean OnAnyEvent(GtkWidget*, GdkEvent* event, gpointer) {
  return event->type == GDK_TOUCHPAD_PINCH;
}

void OnZoomChanged(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) {
    webkit_web_view_set_zoom_level(view, 1.0);
  }
}

// Only the page itself may be shown: a dropped file, a link to another site
// or a script's navigation elsewhere is refused, so the page stays where it
// was and nothing else ever gets the token bridge.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri =
      webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && IsUnderOrigin(kPrivateOrigin, uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// No second window: the program has exactly one.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

}  // namespace

void GuardWebView(GtkWindow* window, WebKitWebView* view, bool zoom_enabled) {
  if (!zoom_enabled) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress),
                     nullptr);
    g_signal_connect(view, "scroll-event", G_CALLBACK(OnScroll), nullptr);
    g_signal_connect(view, "event", G_CALLBACK(OnAnyEvent), nullptr);
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(OnZoomChanged),
                     nullptr);
  }
  // Files dropped on the window go nowhere: the view is no drop target.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), nullptr);
  LimitContextMenu(view);
}

}  // namespace kestran
