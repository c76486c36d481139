// The main window's web view on Windows: Microsoft Edge WebView2, reached
// through the loader beside the program and Microsoft's WebView2.h.
//
// Creation is asynchronous: the environment and then the controller arrive
// through completion handlers on the window's message loop. A failure there
// is recorded and ends the loop with kExitFatal; the caller shows the dialog
// and reports it after the loop, never inside the runtime's callback (a
// nested modal loop there is not supported by the runtime).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "WebView2.h"
#include "core/origin_rule.h"
#include "platform/host_platform.h"
#include "platform/windows/context_menu_filter.h"
#include "platform/windows/web_view.h"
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

MenuItemKind KindOf(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND:
      return MenuItemKind::kCommand;
    case COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX:
      return MenuItemKind::kCheckBox;
    case COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO:
      return MenuItemKind::kRadio;
    case COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR:
      return MenuItemKind::kSeparator;
    default:
      return MenuItemKind::kSubmenu;
  }
}

// Leaves only the editing entries in the engine's menu; an empty menu is
// not shown. Any failure shows no menu at all rather than the full one.
HRESULT LimitContextMenu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND target_kind{};
  BOOL editable = FALSE;
  UINT32 count = 0;
  if (FAILED(args->get_MenuItems(items.Put())) || !items ||
      FAILED(args->get_ContextMenuTarget(target.Put())) || !target ||
      FAILED(target->get_Kind(&target_kind)) ||
      FAILED(target->get_IsEditable(&editable)) ||
      FAILED(items->get_Count(&count))) {
    return args->put_Handled(TRUE);
  }
  const bool on_text =
      editable ||
      target_kind == COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT;
  for (UINT32 i = count; i-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    TaskString name;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
    const bool read = SUCCEEDED(items->GetValueAtIndex(i, item.Put())) &&
                      item && SUCCEEDED(item->get_Name(name.Put())) &&
                      SUCCEEDED(item->get_Kind(&kind));
    if (!read || !KeepContextMenuItem(name.Get(), KindOf(kind), on_text)) {
      if (FAILED(items->RemoveValueAtIndex(i))) return args->put_Handled(TRUE);
    }
  }
  if (FAILED(items->get_Count(&count)) || count == 0) {
    return args->put_Handled(TRUE);
  }
  return S_OK;
}

// One web view in one window, alive from StartWebView to FinishWebView.
class Binding {
 public:
  Binding(HWND window, const HostConfig& config, const WindowSettings& settings,
          TokenStore& store, PendingLink& link)
      : window_(window),
        config_(config),
        settings_(settings),
        store_(store),
        link_(link) {}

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
    if (hr == kRuntimeNotFound) {
      return {WebViewOutcome::kNoRuntime, "no WebView2 runtime is available"};
    }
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

  void DeliverLink(std::string_view link) {
    if (!link_.Offer(link) || !view_) return;
    const HRESULT hr = TellPageOfLink(view_.Get());
    if (FAILED(hr)) {
      // The link still waits: the page takes it when it next asks.
      std::fprintf(stderr, "kestran: the page was not told of a link: %s\n",
                   HresultText(hr).c_str());
    }
  }

  const WebViewStart& failure() const { return failure_; }

  // Waits for the browser process's exit, pumping this thread's messages
  // (the runtime delivers the event through them), then lets go of the
  // environment: the last WebView2 object this binding holds.
  void Finish(DWORD bound_ms) {
    Close();
    if (environment_ && watching_exit_) {
      const ULONGLONG deadline = GetTickCount64() + bound_ms;
      while (!browser_exited_) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        MsgWaitForMultipleObjects(
            0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
        MSG message;
        // A quit message here (the window's own, posted as it went) has
        // done its work already: the loop it was meant for has ended.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
          if (message.message == WM_QUIT) continue;
          TranslateMessage(&message);
          DispatchMessageW(&message);
        }
      }
      environment5_->remove_BrowserProcessExited(exit_token_);
    }
    environment5_.Reset();
    environment_.Reset();
  }

 private:
  void OnEnvironment(HRESULT error, ICoreWebView2Environment* environment) {
    if (error == kRuntimeNotFound) {
      return Fail(WebViewOutcome::kNoRuntime,
                  "no WebView2 runtime is available");
    }
    if (FAILED(error) || environment == nullptr) {
      return Fail(
          WebViewOutcome::kFailed,
          "the WebView2 environment cannot be created: " + HresultText(error));
    }
    environment->AddRef();
    environment_ = ComPtr<ICoreWebView2Environment>::Adopt(environment);
    WatchBrowserExit();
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

  // The browser process writes the page's local storage to disk as it
  // exits; the program waits for that before it ends (see Finish). A runtime
  // without the event is waited for not at all.
  void WatchBrowserExit() {
    if (FAILED(QueryFor(environment_.Get(), environment5_.Put()))) return;
    auto exited = Callback<ICoreWebView2BrowserProcessExitedEventHandler,
                           ICoreWebView2Environment*,
                           ICoreWebView2BrowserProcessExitedEventArgs*>::
        Make([this](ICoreWebView2Environment*,
                    ICoreWebView2BrowserProcessExitedEventArgs*) {
          browser_exited_ = true;
          return S_OK;
        });
    watching_exit_ = SUCCEEDED(
        environment5_->add_BrowserProcessExited(exited.Get(), &exit_token_));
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

  // Every setting below is required: a runtime too old to take one fails
  // the start rather than run with the engine's default (which is "on").
  HRESULT ApplySettings() {
    ComPtr<ICoreWebView2Settings> settings;
    HRESULT hr = view_->get_Settings(settings.Put());
    if (FAILED(hr) || !settings) return FAILED(hr) ? hr : E_POINTER;
    ComPtr<ICoreWebView2Settings3> settings3;
    ComPtr<ICoreWebView2Settings5> settings5;
    ComPtr<ICoreWebView2Settings6> settings6;
    if (FAILED(hr = QueryFor(settings.Get(), settings3.Put())) ||
        FAILED(hr = QueryFor(settings.Get(), settings5.Put())) ||
        FAILED(hr = QueryFor(settings.Get(), settings6.Put()))) {
      return hr;
    }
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
        // The engine's menu stays, limited to the editing entries (see
        // LimitContextMenu): copying and pasting an address or a seed word
        // is what users do with it.
        settings->put_AreDefaultContextMenusEnabled(TRUE),
        // The page reaches the host only through the token store's messages.
        settings->put_AreHostObjectsAllowed(FALSE),
        // Control with plus, minus or the wheel leaves the page's scale alone.
        settings->put_IsZoomControlEnabled(
            settings_.zoomHotkeysEnabled ? TRUE : FALSE),
        // F5, Ctrl+R, Ctrl+P, Alt+Left and the like: a reload on the seed
        // screen loses the seed and one during a send clears its guard.
        // Editing keys (copy, paste, select all, undo) are not browser
        // accelerators and keep working.
        settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE),
        // A pinch does not scale the page either.
        settings5->put_IsPinchZoomEnabled(settings_.zoomHotkeysEnabled ? TRUE
                                                                       : FALSE),
        // A two-finger swipe would navigate back like Alt+Left.
        settings6->put_IsSwipeNavigationEnabled(FALSE),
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
  // The context menu keeps only its editing entries.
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
    hr = view_->add_PermissionRequested(permission.Get(), &token);
    if (FAILED(hr)) return hr;

    ComPtr<ICoreWebView2_11> view11;
    if (FAILED(hr = QueryFor(view_.Get(), view11.Put()))) return hr;
    auto menu =
        Callback<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                 ICoreWebView2ContextMenuRequestedEventArgs*>::
            Make([](ICoreWebView2*,
                    ICoreWebView2ContextMenuRequestedEventArgs* args) {
              return LimitContextMenu(args);
            });
    return view11->add_ContextMenuRequested(menu.Get(), &token);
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
              return AnswerTokenMessage(sender, args, store_, link_);
            });
    return view_->add_WebMessageReceived(received.Get(), &token);
  }

  // A failure after the message loop has started: recorded, the window
  // hidden and the loop ended; RunApp reports it as it would one before the
  // loop.
  void Fail(WebViewOutcome outcome, std::string error) {
    if (failure_.outcome != WebViewOutcome::kStarted) return;  // the first wins
    failure_ = {outcome, std::move(error)};
    ShowWindow(window_, SW_HIDE);
    PostQuitMessage(kExitFatal);
  }

  HWND window_;
  const HostConfig& config_;
  const WindowSettings& settings_;
  TokenStore& store_;
  PendingLink& link_;
  WebViewStart failure_{WebViewOutcome::kStarted, ""};
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Environment5> environment5_;
  EventRegistrationToken exit_token_{};
  bool watching_exit_ = false;
  bool browser_exited_ = false;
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
                          TokenStore& store, PendingLink& link) {
  const WindowSettings* settings = &config.mainWindow;
  if (config.assets == nullptr) {
    return {WebViewOutcome::kFailed, "the configuration has no main window"};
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
  TheBinding() =
      std::make_unique<Binding>(window, config, *settings, store, link);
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

void DeliverLink(HWND, std::string_view link) {
  if (TheBinding()) TheBinding()->DeliverLink(link);
}

void CloseWebView(HWND) {
  if (TheBinding()) TheBinding()->Close();
}

WebViewStart WebViewFailure() {
  if (!TheBinding()) return {WebViewOutcome::kStarted, ""};
  return TheBinding()->failure();
}

void FinishWebView(DWORD bound_ms) {
  if (!TheBinding()) return;
  TheBinding()->Finish(bound_ms);
  TheBinding().reset();
}

}  // namespace kestran::win
