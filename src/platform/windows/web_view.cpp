// The main window's web view on Windows: Microsoft Edge WebView2, reached
// through the loader beside the program and Microsoft's WebView2.h.
//
// Creation is asynchronous: the environment and then the controller arrive
// through completion handlers on the window's message loop. A failure there
// is recorded and ends the loop with kExitFatal; the caller shows the dialog
// and reports it after the loop, never inside the runtime's callback (a
// nested modal loop there is not supported by the runtime).
#include "platform/windows/web_view.h"

#include <cstdio>
#include <utility>

#include "core/origin_rule.h"
#include "platform/host_platform.h"
#include "platform/windows/scheme_handler.h"
#include "platform/windows/token_bridge.h"
#include "platform/windows/web_view_guards.h"
#include "platform/windows/web_view_settings.h"
#include "platform/windows/webview2_loader.h"
#include "platform/windows/webview2_origin.h"
#include "platform/windows/win_text.h"

namespace kestran::win {
namespace {

using namespace kestran::webview2;  // NOLINT: the binding speaks WebView2

// What the loader reports when the runtime is not installed (or too old for
// the interfaces the host asks for).
constexpr HRESULT kRuntimeNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

}  // namespace

WebView::WebView(HWND window, const HostConfig& config, TokenStore& store,
                 PendingLink& link)
    : window_(window), config_(config), store_(store), link_(link) {}

WebViewStart WebView::Start(const std::optional<std::wstring>& data_folder) {
  if (config_.assets == nullptr) {
    return {WebViewOutcome::kFailed, "the configuration has no page to show"};
  }
  const LoaderResult loaded = LoadLoader();
  switch (loaded.outcome) {
    case LoaderOutcome::kReady:
      break;
    case LoaderOutcome::kNoRuntime:
      return {WebViewOutcome::kNoRuntime, "no WebView2 runtime is available"};
    case LoaderOutcome::kLoaderMissing:
      return {WebViewOutcome::kLoaderMissing, loaded.error};
    case LoaderOutcome::kFailed:
      return {WebViewOutcome::kFailed, loaded.error};
  }
  auto done =
      Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
               HRESULT, ICoreWebView2Environment*>::
          Make([this](HRESULT error, ICoreWebView2Environment* environment) {
            OnEnvironment(error, environment);
            return S_OK;
          });
  const HRESULT hr = loaded.loader.create_environment(
      nullptr, data_folder ? data_folder->c_str() : nullptr, nullptr,
      done.Get());
  if (hr == kRuntimeNotFound) {
    return {WebViewOutcome::kNoRuntime, "no WebView2 runtime is available"};
  }
  if (FAILED(hr)) {
    return {WebViewOutcome::kFailed,
            "the WebView2 environment cannot be created: " + HresultText(hr)};
  }
  return {WebViewOutcome::kStarted, ""};
}

void WebView::Resize() {
  if (!controller_) return;
  RECT bounds{};
  GetClientRect(window_, &bounds);
  controller_->put_Bounds(bounds);
}

void WebView::Moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView::Focus() {
  if (controller_) {
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
}

void WebView::Close() {
  if (controller_) controller_->Close();
  view_.Reset();
  controller_.Reset();
}

void WebView::DeliverLink(std::string_view link) {
  if (!link_.Offer(link) || !view_) return;
  const HRESULT hr = webview2::TellPageOfLink(view_.Get());
  if (FAILED(hr)) {
    // The link still waits: the page takes it when it next asks.
    std::fprintf(stderr, "kestran: the page was not told of a link: %s\n",
                 HresultText(hr).c_str());
  }
}

void WebView::Finish(DWORD bound_ms) {
  Close();
  exit_watch_.Wait(bound_ms);
  // The last WebView2 object this web view holds.
  environment_.Reset();
}

void WebView::OnEnvironment(HRESULT error,
                            ICoreWebView2Environment* environment) {
  if (error == kRuntimeNotFound) {
    return Fail(WebViewOutcome::kNoRuntime, "no WebView2 runtime is available");
  }
  if (FAILED(error) || environment == nullptr) {
    return Fail(
        WebViewOutcome::kFailed,
        "the WebView2 environment cannot be created: " + HresultText(error));
  }
  environment->AddRef();
  environment_ = ComPtr<ICoreWebView2Environment>::Adopt(environment);
  exit_watch_.Watch(environment_.Get());
  auto done =
      Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
               HRESULT, ICoreWebView2Controller*>::
          Make([this](HRESULT failure, ICoreWebView2Controller* controller) {
            OnController(failure, controller);
            return S_OK;
          });
  const HRESULT hr =
      environment_->CreateCoreWebView2Controller(window_, done.Get());
  if (FAILED(hr)) {
    Fail(WebViewOutcome::kFailed,
         "the web view cannot be created: " + HresultText(hr));
  }
}

void WebView::OnController(HRESULT error, ICoreWebView2Controller* controller) {
  if (FAILED(error) || controller == nullptr) {
    return Fail(WebViewOutcome::kFailed,
                "the web view cannot be created: " + HresultText(error));
  }
  controller->AddRef();
  controller_ = ComPtr<ICoreWebView2Controller>::Adopt(controller);
  const HRESULT hr = SetUp();
  if (FAILED(hr)) {
    Fail(WebViewOutcome::kFailed,
         "the web view cannot be set up: " + HresultText(hr));
  }
}

HRESULT WebView::SetUp() {
  const WindowSettings& settings = config_.mainWindow;
  HRESULT hr = controller_->get_CoreWebView2(view_.Put());
  if (FAILED(hr) || !view_) return FAILED(hr) ? hr : E_POINTER;
  if (FAILED(hr = ApplyWebViewSettings(view_.Get(), settings))) return hr;
  Resize();
  if (FAILED(hr = controller_->put_IsVisible(TRUE))) return hr;
  if (FAILED(hr = GuardWebView(view_.Get()))) return hr;
  if (FAILED(
          hr = ServePrivateOrigin(view_.Get(), environment_.Get(), config_))) {
    return hr;
  }
  if (FAILED(hr = InstallTokenBridge(view_.Get(), store_, link_))) return hr;
  const std::wstring entry =
      Widen(UrlUnderOrigin(kPrivateOrigin, settings.url));
  if (FAILED(hr = view_->Navigate(entry.c_str()))) return hr;
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return S_OK;
}

// A failure after the message loop has started: recorded, the window hidden
// and the loop ended; RunApp reports it as it would one before the loop.
void WebView::Fail(WebViewOutcome outcome, std::string error) {
  if (failure_.outcome != WebViewOutcome::kStarted) return;  // the first wins
  failure_ = {outcome, std::move(error)};
  ShowWindow(window_, SW_HIDE);
  PostQuitMessage(kExitFatal);
}

}  // namespace kestran::win
