/*
 * Registers handlers on a web view that turn away what the engine would otherwise decide for
 * itself: where to navigate, whether to open a window, grant a permission or show its full menu.
 * Registration runs in order and stops at the first failure, which WebView::SetUp turns into a
 * failed start. SetUp calls it before Navigate, so the entry page already passes the navigation
 * check.
 */
#include "platform/windows/web_view_guards.h"

#include "core/origin_rule.h"
#include "platform/windows/context_menu.h"
#include "platform/windows/webview2_com.h"
#include "platform/windows/webview2_origin.h"
#include "platform/windows/win_text.h"

namespace kestran::webview2 {

HRESULT GuardWebView(ICoreWebView2* view) {
  // Overwritten by each registration: no handler is removed by its token, so none is kept.
  EventRegistrationToken token{};
  auto navigation =
      Callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
               ICoreWebView2NavigationStartingEventArgs*>::
          Make([](ICoreWebView2*,
                  ICoreWebView2NavigationStartingEventArgs* args) {
            TaskString uri;
            const HRESULT hr = args->get_Uri(uri.Put());
            // An address that cannot be read counts as foreign and is cancelled.
            if (FAILED(hr) ||
                !IsUnderOrigin(kPrivateOrigin, win::Narrow(uri.Get()))) {
              return args->put_Cancel(TRUE);
            }
            return S_OK;
          });
  HRESULT hr = view->add_NavigationStarting(navigation.Get(), &token);
  if (FAILED(hr)) return hr;
  // The first event covers the top document; frames raise their own, and the same handler object
  // serves both.
  hr = view->add_FrameNavigationStarting(navigation.Get(), &token);
  if (FAILED(hr)) return hr;

  auto new_window =
      Callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
               ICoreWebView2NewWindowRequestedEventArgs*>::
          Make([](ICoreWebView2*,
                  ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Handled without a new web view: the runtime opens nothing.
            return args->put_Handled(TRUE);
          });
  hr = view->add_NewWindowRequested(new_window.Get(), &token);
  if (FAILED(hr)) return hr;

  auto permission =
      Callback<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
               ICoreWebView2PermissionRequestedEventArgs*>::
          Make([](ICoreWebView2*,
                  ICoreWebView2PermissionRequestedEventArgs* args) {
            return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
          });
  hr = view->add_PermissionRequested(permission.Get(), &token);
  if (FAILED(hr)) return hr;

  // The menu event exists from ICoreWebView2_11 on, so a runtime without that interface fails
  // here.
  ComPtr<ICoreWebView2_11> view11;
  if (FAILED(hr = QueryFor(view, view11.Put()))) return hr;
  auto menu =
      Callback<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
               ICoreWebView2ContextMenuRequestedEventArgs*>::
          Make([](ICoreWebView2*,
                  ICoreWebView2ContextMenuRequestedEventArgs* args) {
            return LimitContextMenu(args);
          });
  return view11->add_ContextMenuRequested(menu.Get(), &token);
}

}  // namespace kestran::webview2
