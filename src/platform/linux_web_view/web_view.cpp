#include "platform/linux_web_view/web_view.h"

#include <webkit2/webkit2.h>

#include <string>

#include "core/origin_rule.h"
#include "platform/linux_web_view/glib_path.h"
#include "platform/linux_web_view/page_background.h"
#include "platform/linux_web_view/private_origin.h"
#include "platform/linux_web_view/scheme_handler.h"
#include "platform/linux_web_view/token_bridge.h"
#include "platform/linux_web_view/web_view_guards.h"

namespace kestran {
namespace {

// The page's profile (local storage included) lives in the user's data folder
// under the identifier, so it survives restarts and every copy of the program
// shares it; the engine's caches go to the user's cache folder beside it.
WebKitWebContext* NewWebContext(const HostConfig& config) {
  const std::string& id = config.identity.identifier;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", JoinPath(g_get_user_data_dir(), id).c_str(),
      "base-cache-directory", JoinPath(g_get_user_cache_dir(), id).c_str(),
      nullptr);
  WebKitWebContext* context =
      webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  RegisterPrivateScheme(context, config);
  return context;
}

void ApplySettings(WebKitWebView* view, const WindowSettings& window) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !window.javascriptDisabled);
  // The page is a product, not a site to debug in the field.
  webkit_settings_set_enable_developer_extras(settings,
                                              window.devtools.value_or(false));
  if (window.userAgent) {
    webkit_settings_set_user_agent(settings, window.userAgent->c_str());
  }
}

}  // namespace

void AddWebView(GtkWindow* window, const HostConfig& config, TokenStore& store,
                PendingLink& link) {
  const WindowSettings& settings = config.mainWindow;
  WebKitWebContext* context = NewWebContext(config);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, nullptr));
  ApplySettings(view, settings);
  // The view shows the page's background until the page has painted, so
  // the window never flashes white.
  webkit_web_view_set_background_color(view, &kPageBackground);
  InstallTokenBridge(content, view, store, link);
  // The view holds both from here on. When the window goes, the view, its
  // context and the context's website data go with it, which lets the
  // engine's processes write what they hold and end.
  g_object_unref(content);
  g_object_unref(context);
  GuardWebView(window, view, settings.zoomHotkeysEnabled);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(
      view, UrlUnderOrigin(kPrivateOrigin, settings.url).c_str());
  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

void AnnounceLinkInWindow(GtkWindow* window) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) {
    AnnounceLink(WEBKIT_WEB_VIEW(child));
  }
}

}  // namespace kestran
