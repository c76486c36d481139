// The main window's web view on Windows: Microsoft Edge WebView2, reached
// through the loader beside the program and the project's own declarations.
//
// Creation is asynchronous: the environment and then the controller arrive
// through completion handlers on the window's message loop. A failure there
// ends the program the same way a failure before the loop would: the
// missing-runtime dialog when the runtime is missing, a report on stderr and
// exit status 101.
#include <windows.h>
// windows.h renames FindWindow to FindWindowW, which would also rename the
// host configuration's method of that name here.
#undef FindWindow

#include <cstdio>
#include <memory>
#include <utility>

#include "core/origin_rule.h"
#include "platform/host_platform.h"
#include "platform/windows/missing_runtime_dialog.h"
#include "platform/windows/web_view.h"
#include "platform/windows/webview2_api.h"
#include "platform/windows/webview2_com.h"
#include "platform/windows/webview2_loader.h"
#include "platform/windows/webview2_origin.h"
#include "platform/windows/webview2_resources.h"
#include "platform/windows/webview2_token_bridge.h"
#include "platform/windows/win_text.h"

namespace kestran::win {
namespace {

using namespace kestran::webview2;  // NOLINT: the binding speaks WebView2

// What the loader reports when the runtime is not installed (or too old for
// the interfaces the host asks for).
constexpr HRESULT kRuntimeNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

std::string HresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

// One web view in one window, alive from StartWebView to the process's end.
class Binding {
 public:
  Binding(HWND window, const HostConfig& config, const WindowSettings& settings,
          TokenStore& store)
      : window_(window), config_(config), settings_(settings), store_(store) {}

  WebViewStart Start(const Loader& loader,
                     const std::optional<std::wstring>& data_folder) {
    auto done =
        Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                 HRESULT, ICoreWebView2Environment*>::
            Make([this](HRESULT error, ICoreWebView2Environment* environment) {
              OnEnvironment(error, environment);
              return S_OK;
            });
    const HRESULT hr = loader.create_environment(
        nullptr, data_folder ? data_folder->c_str() : nullptr, nullptr,
        done.Get());
    if (hr == kRuntimeNotFound) return {WebViewOutcome::kNoRuntime, ""};
    if (FAILED(hr)) {
      return {WebViewOutcome::kFailed,
              "the WebView2 environment cannot be created: " + HresultText(hr)};
    }
    return {WebViewOutcome::kStarted, ""};
  }

  void Resize() {
    if (!controller_) return;
    RECT bounds{};
    GetClientRect(window_, &bounds);
    controller_->put_Bounds(bounds);
  }

  void Moved() {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }

  void Focus() {
    if (controller_)
      controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  void Close() {
    if (controller_) controller_->Close();
    view_.Reset();
    controller_.Reset();
  }

 private:
  void OnEnvironment(HRESULT error, ICoreWebView2Environment* environment) {
    if (error == kRuntimeNotFound) return Fail(WebViewOutcome::kNoRuntime, "");
    if (FAILED(error) || environment == nullptr) {
      return Fail(
          WebViewOutcome::kFailed,
          "the WebView2 environment cannot be created: " + HresultText(error));
    }
    environment->AddRef();
    environment_ = ComPtr<ICoreWebView2Environment>::Adopt(environment);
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

  void OnController(HRESULT error, ICoreWebView2Controller* controller) {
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

  HRESULT SetUp() {
    HRESULT hr = controller_->get_CoreWebView2(view_.Put());
    if (FAILED(hr) || !view_) return FAILED(hr) ? hr : E_POINTER;
    if (FAILED(hr = ApplySettings())) return hr;
    Resize();
    if (FAILED(hr = controller_->put_IsVisible(TRUE))) return hr;
    if (FAILED(hr = Guard())) return hr;
    if (FAILED(hr = ServePrivateOrigin())) return hr;
    if (FAILED(hr = OfferTokenStore())) return hr;
    const std::wstring entry =
        Widen(UrlUnderOrigin(kPrivateOrigin, settings_.url));
    if (FAILED(hr = view_->Navigate(entry.c_str()))) return hr;
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    return S_OK;
  }

  HRESULT ApplySettings() {
    ComPtr<ICoreWebView2Settings> settings;
    HRESULT hr = view_->get_Settings(settings.Put());
    if (FAILED(hr) || !settings) return FAILED(hr) ? hr : E_POINTER;
    const HRESULT results[] = {
        settings->put_IsScriptEnabled(settings_.javascriptDisabled ? FALSE
                                                                   : TRUE),
        // The token store's channel.
        settings->put_IsWebMessageEnabled(TRUE),
        // The page uses no script dialogs; should it, they are the engine's.
        settings->put_AreDefaultScriptDialogsEnabled(TRUE),
        // No address at the bottom while the pointer rests on a link.
        settings->put_IsStatusBarEnabled(FALSE),
        // The page is a product, not a site to debug in the field.
        settings->put_AreDevToolsEnabled(
            settings_.devtools.value_or(false) ? TRUE : FALSE),
        // As on Linux, where the engine's own menu stays: copying and pasting
        // an address or a seed word is what users do with it.
        settings->put_AreDefaultContextMenusEnabled(TRUE),
        // The page reaches the host only through the token store's messages.
        settings->put_AreHostObjectsAllowed(FALSE),
        // Control with plus, minus or the wheel leaves the page's scale alone.
        settings->put_IsZoomControlEnabled(
            settings_.zoomHotkeysEnabled ? TRUE : FALSE),
    };
    for (const HRESULT result : results) {
      if (FAILED(result)) return result;
    }
    return S_OK;
  }

  // Only the page itself may be shown: navigations that leave the private
  // origin are cancelled and no second window ever opens, so nothing else
  // ever reaches the token store. The page needs no permission, so every
  // request is denied (the clipboard write it makes is the engine's own).
  HRESULT Guard() {
    EventRegistrationToken token{};
    auto navigation =
        Callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                 ICoreWebView2NavigationStartingEventArgs*>::
            Make([](ICoreWebView2*,
                    ICoreWebView2NavigationStartingEventArgs* args) {
              TaskString uri;
              const HRESULT hr = args->get_Uri(uri.Put());
              if (FAILED(hr) ||
                  !IsUnderOrigin(kPrivateOrigin, Narrow(uri.Get()))) {
                return args->put_Cancel(TRUE);
              }
              return S_OK;
            });
    HRESULT hr = view_->add_NavigationStarting(navigation.Get(), &token);
    if (FAILED(hr)) return hr;
    hr = view_->add_FrameNavigationStarting(navigation.Get(), &token);
    if (FAILED(hr)) return hr;

    auto new_window =
        Callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                 ICoreWebView2NewWindowRequestedEventArgs*>::
            Make([](ICoreWebView2*,
                    ICoreWebView2NewWindowRequestedEventArgs* args) {
              // Handled without a new web view: the runtime opens nothing.
              return args->put_Handled(TRUE);
            });
    hr = view_->add_NewWindowRequested(new_window.Get(), &token);
    if (FAILED(hr)) return hr;

    auto permission =
        Callback<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                 ICoreWebView2PermissionRequestedEventArgs*>::
            Make([](ICoreWebView2*,
                    ICoreWebView2PermissionRequestedEventArgs* args) {
              return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
            });
    return view_->add_PermissionRequested(permission.Get(), &token);
  }

  HRESULT ServePrivateOrigin() {
    EventRegistrationToken token{};
    auto requested =
        Callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                 ICoreWebView2WebResourceRequestedEventArgs*>::
            Make([this](ICoreWebView2*,
                        ICoreWebView2WebResourceRequestedEventArgs* args) {
              return AnswerWebResource(environment_.Get(), config_, args);
            });
    const HRESULT hr = view_->add_WebResourceRequested(requested.Get(), &token);
    if (FAILED(hr)) return hr;
    return view_->AddWebResourceRequestedFilter(
        kPrivateFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }

  HRESULT OfferTokenStore() {
    EventRegistrationToken token{};
    auto received =
        Callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                 ICoreWebView2WebMessageReceivedEventArgs*>::
            Make([this](ICoreWebView2* sender,
                        ICoreWebView2WebMessageReceivedEventArgs* args) {
              return AnswerTokenMessage(sender, args, store_);
            });
    return view_->add_WebMessageReceived(received.Get(), &token);
  }

  // A failure after the message loop has started: the same report and exit
  // status as one before it.
  void Fail(WebViewOutcome outcome, std::string error) {
    ShowWindow(window_, SW_HIDE);
    if (outcome == WebViewOutcome::kNoRuntime) {
      ShowMissingRuntimeDialog();
      error = "no WebView2 runtime is available";
    }
    std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
    std::fflush(stderr);
    PostQuitMessage(kExitFatal);
  }

  HWND window_;
  const HostConfig& config_;
  const WindowSettings& settings_;
  TokenStore& store_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
};

// The program has one window, so one binding.
std::unique_ptr<Binding>& TheBinding() {
  static std::unique_ptr<Binding> binding;
  return binding;
}

}  // namespace

WebViewStart StartWebView(HWND window, const HostConfig& config,
                          const std::optional<std::wstring>& data_folder,
                          TokenStore& store) {
  const WindowSettings* settings = config.FindWindow("main");
  if (settings == nullptr || config.assets == nullptr) {
    return {WebViewOutcome::kFailed, "the configuration has no main window"};
  }
  const LoaderResult loaded = LoadLoader();
  if (loaded.outcome == LoaderOutcome::kNoRuntime) {
    return {WebViewOutcome::kNoRuntime, loaded.error};
  }
  if (loaded.outcome == LoaderOutcome::kFailed) {
    return {WebViewOutcome::kFailed, loaded.error};
  }
  TheBinding() = std::make_unique<Binding>(window, config, *settings, store);
  return TheBinding()->Start(loaded.loader, data_folder);
}

void ResizeWebView(HWND) {
  if (TheBinding()) TheBinding()->Resize();
}

void MoveWebView(HWND) {
  if (TheBinding()) TheBinding()->Moved();
}

void FocusWebView(HWND) {
  if (TheBinding()) TheBinding()->Focus();
}

void CloseWebView(HWND) {
  if (TheBinding()) TheBinding()->Close();
}

}  // namespace kestran::win
