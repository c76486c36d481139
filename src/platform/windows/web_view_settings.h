// The web view's settings: script and web messages on, everything that
// would make the page a browser (status bar, developer tools unless asked
// for, host objects, zoom unless asked for, browser keys, swipe navigation)
// off. Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_SETTINGS_H_
#define KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_SETTINGS_H_

#include "WebView2.h"
#include "host/host_config.h"

namespace kestran::webview2 {

// Applies `settings` to `view`. Every setting is required: a runtime too old
// to take one fails the start rather than run with the engine's default
// (which is "on").
HRESULT ApplyWebViewSettings(ICoreWebView2* view,
                             const WindowSettings& settings);

}  // namespace kestran::webview2

#endif  // KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_SETTINGS_H_
