// The main window's web view, as the Windows shell needs it:
// webview2_web_view.cpp binds Microsoft Edge WebView2 behind it. Main thread
// only.
#ifndef KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_H_
#define KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_H_

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/host_config.h"
#include "host/pending_link.h"
#include "host/token_store.h"

namespace kestran::win {

enum class WebViewOutcome {
  kStarted,    // the web view is being created in the window
  kNoRuntime,  // no web-view runtime on this system: the user must install one
  kLoaderMissing,  // WebView2Loader.dll is missing or unusable: reinstall
  kFailed,         // any other failure; see error
};

struct WebViewStart {
  WebViewOutcome outcome = WebViewOutcome::kFailed;
  std::string error;  // for every outcome but kStarted
};

// Creates the web view that fills `window` and opens the page of `config`.
// `data_folder` holds the engine's profile (empty: the engine chooses);
// `store` serves the page's token operations and `link` holds the link
// waiting for the page; both outlive the window.
WebViewStart StartWebView(HWND window, const HostConfig& config,
                          const std::optional<std::wstring>& data_folder,
                          TokenStore& store, PendingLink& link);

// Tells the web view that `window`'s inner area changed size.
void ResizeWebView(HWND window);
// Tells the web view that `window` moved (its pop-ups follow the window).
void MoveWebView(HWND window);
// Gives the web view the keyboard focus that `window` received.
void FocusWebView(HWND window);
// A link that a later start handed over to `window`: it waits for the
// page, which is told at once when it is shown (a page still loading asks at
// its start). Refused text is dropped.
void DeliverLink(HWND window, std::string_view link);
// Closes the web view before `window` goes.
void CloseWebView(HWND window);

// A failure of the asynchronous creation, which ended the message loop with
// kExitFatal; kStarted when there was none. The caller reports it once the
// loop has ended, outside the runtime's callbacks.
WebViewStart WebViewFailure();

// After the message loop: waits, at most `bound_ms`, for the engine's
// browser process to exit (so the page's last local-storage writes reach the
// disk), then releases every WebView2 object. Call before CoUninitialize.
void FinishWebView(DWORD bound_ms);

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_H_
