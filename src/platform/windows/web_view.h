// The main window's web view, as the Windows shell needs it: Microsoft Edge
// WebView2 (web_view.cpp), filling the window, showing the page from the
// private origin and serving its token store. Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_H_
#define KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_H_

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "WebView2.h"
#include "host/host_config.h"
#include "host/pending_link.h"
#include "host/token_store.h"
#include "platform/windows/browser_exit.h"
#include "platform/windows/webview2_com.h"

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

// One web view in one window, from Start to Finish. The runtime's handlers
// point at it, so it neither copies nor moves.
class WebView {
 public:
  // `config`, `store` (which serves the page's token operations) and `link`
  // (the link waiting for the page) must outlive the web view; the web view
  // must outlive `window`'s messages.
  WebView(HWND window, const HostConfig& config, TokenStore& store,
          PendingLink& link);
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Starts creating the web view that fills the window and opens the page of
  // the configuration. `data_folder` holds the engine's profile (empty: the
  // engine chooses).
  WebViewStart Start(const std::optional<std::wstring>& data_folder);

  // The window's inner area changed size.
  void Resize();
  // The window moved (the web view's pop-ups follow it).
  void Moved();
  // The window received the keyboard focus: the web view takes it.
  void Focus();
  // Closes the web view before the window goes.
  void Close();
  // A link that a later start handed over: it waits for the page, which is
  // told at once when it is shown (a page still loading asks at its start).
  // Refused text is dropped.
  void DeliverLink(std::string_view link);

  // A failure of the asynchronous creation, which ended the message loop
  // with kExitFatal; kStarted when there was none. The caller reports it
  // once the loop has ended, outside the runtime's callbacks.
  const WebViewStart& Failure() const { return failure_; }

  // After the message loop: closes the web view, waits, at most `bound_ms`,
  // for the engine's browser process to exit (so the page's last
  // local-storage writes reach the disk), then releases every WebView2
  // object. Call before CoUninitialize.
  void Finish(DWORD bound_ms);

 private:
  void OnEnvironment(HRESULT error, ICoreWebView2Environment* environment);
  void OnController(HRESULT error, ICoreWebView2Controller* controller);
  HRESULT SetUp();
  void Fail(WebViewOutcome outcome, std::string error);

  HWND window_;
  const HostConfig& config_;
  TokenStore& store_;
  PendingLink& link_;
  WebViewStart failure_{WebViewOutcome::kStarted, ""};
  webview2::ComPtr<ICoreWebView2Environment> environment_;
  webview2::BrowserExitWatch exit_watch_;
  webview2::ComPtr<ICoreWebView2Controller> controller_;
  webview2::ComPtr<ICoreWebView2> view_;
};

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_WEB_VIEW_H_
