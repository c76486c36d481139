#include "platform/windows/web_view_settings.h"

#include "platform/windows/webview2_com.h"

namespace kestran::webview2 {

HRESULT ApplyWebViewSettings(ICoreWebView2* view,
                             const WindowSettings& settings) {
  ComPtr<ICoreWebView2Settings> base;
  HRESULT hr = view->get_Settings(base.Put());
  if (FAILED(hr) || !base) return FAILED(hr) ? hr : E_POINTER;
  ComPtr<ICoreWebView2Settings3> settings3;
  ComPtr<ICoreWebView2Settings5> settings5;
  ComPtr<ICoreWebView2Settings6> settings6;
  if (FAILED(hr = QueryFor(base.Get(), settings3.Put())) ||
      FAILED(hr = QueryFor(base.Get(), settings5.Put())) ||
      FAILED(hr = QueryFor(base.Get(), settings6.Put()))) {
    return hr;
  }
  const HRESULT results[] = {
      base->put_IsScriptEnabled(settings.javascriptDisabled ? FALSE : TRUE),
      // The token store's channel.
      base->put_IsWebMessageEnabled(TRUE),
      // The page uses no script dialogs; should it, they are the engine's.
      base->put_AreDefaultScriptDialogsEnabled(TRUE),
      // No address at the bottom while the pointer rests on a link.
      base->put_IsStatusBarEnabled(FALSE),
      // The page is a product, not a site to debug in the field.
      base->put_AreDevToolsEnabled(settings.devtools.value_or(false) ? TRUE
                                                                     : FALSE),
      // The engine's menu stays, limited to the editing entries (see
      // context_menu.h): copying and pasting an address or a seed word is
      // what users do with it.
      base->put_AreDefaultContextMenusEnabled(TRUE),
      // The page reaches the host only through the token store's messages.
      base->put_AreHostObjectsAllowed(FALSE),
      // Control with plus, minus or the wheel leaves the page's scale alone.
      base->put_IsZoomControlEnabled(settings.zoomHotkeysEnabled ? TRUE
                                                                 : FALSE),
      // F5, Ctrl+R, Ctrl+P, Alt+Left and the like: a reload on the seed
      // screen loses the seed and one during a send clears its guard.
      // Editing keys (copy, paste, select all, undo) are not browser
      // accelerators and keep working.
      settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE),
      // A pinch does not scale the page either.
      settings5->put_IsPinchZoomEnabled(settings.zoomHotkeysEnabled ? TRUE
                                                                    : FALSE),
      // A two-finger swipe would navigate back like Alt+Left.
      settings6->put_IsSwipeNavigationEnabled(FALSE),
  };
  for (const HRESULT result : results) {
    if (FAILED(result)) return result;
  }
  return S_OK;
}

}  // namespace kestran::webview2
