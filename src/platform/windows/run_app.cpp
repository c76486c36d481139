// The Windows desktop shell: the main window, its web view and the token
// store, on the main thread's message loop.
#include <objbase.h>
#include <windows.h>

#include <cstdio>

#include "platform/host_platform.h"
#include "platform/windows/data_folder.h"
#include "platform/windows/dpapi_token_store.h"
#include "platform/windows/main_window.h"
#include "platform/windows/missing_runtime_dialog.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/web_view.h"

namespace kestran {
namespace {

// How long a second start looks for the first copy's window.
constexpr DWORD kFindFirstBoundMs = 10000;
// How long a close waits for the engine's browser process to exit, so that
// the page's local storage is on disk; a hung engine does not keep the
// program from ending.
constexpr DWORD kBrowserExitBoundMs = 5000;

// Reports a failure to start the web view: the dialog that belongs to it,
// then the reason on stderr. Called outside the runtime's callbacks.
void ReportWebViewFailure(const win::WebViewStart& failure) {
  if (failure.outcome == win::WebViewOutcome::kNoRuntime &&
      !win::ShowMissingRuntimeDialog()) {
    std::fprintf(stderr, "cannot show the missing-runtime dialog\n");
  }
  if (failure.outcome == win::WebViewOutcome::kLoaderMissing &&
      !win::ShowMissingLoaderDialog()) {
    std::fprintf(stderr, "cannot show the missing-loader dialog\n");
  }
  std::fprintf(stderr, "Failed to setup app: %s\n", failure.error.c_str());
  std::fflush(stderr);
}

// The window, its web view and the loop; every WebView2 object is released
// before it returns.
int RunWindow(const HostConfig& config, const WindowSettings& settings) {
  const std::optional<std::wstring> data_folder =
      win::EnsureDataFolder(config.identity.identifier);
  static win::DpapiTokenStore store(data_folder);  // outlives the window

  const win::MainWindowResult created = win::CreateMainWindow(config, settings);
  if (created.window == nullptr) {
    std::fprintf(stderr, "Failed to setup app: %s\n", created.error.c_str());
    return kExitFatal;
  }
  win::WebViewStart failure =
      win::StartWebView(created.window, config, data_folder, store);
  int status = kExitFatal;
  if (failure.outcome == win::WebViewOutcome::kStarted) {
    ShowWindow(created.window, SW_SHOWNORMAL);
    UpdateWindow(created.window);
    status = win::RunMessageLoop();
    failure = win::WebViewFailure();
  }
  if (failure.outcome != win::WebViewOutcome::kStarted) {
    // Before the window goes: destroying it posts the quit message, which
    // would end the dialog's own message loop at once.
    ReportWebViewFailure(failure);
    status = kExitFatal;
  }
  if (IsWindow(created.window)) DestroyWindow(created.window);
  win::FinishWebView(kBrowserExitBoundMs);
  return status;
}

}  // namespace

int RunApp(const HostConfig& config) {
  if (!win::ClaimSingleInstance(config.identity.identifier)) {
    win::BringFirstInstanceForward(kFindFirstBoundMs);
    return kExitClosed;
  }
  // The web view and the shell's link handling want a single-threaded COM
  // apartment on the window's thread.
  const HRESULT com = CoInitializeEx(
      nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) {
    std::fprintf(stderr, "error while running application: COM: 0x%08lx\n",
                 static_cast<unsigned long>(com));
    return kExitFatal;
  }
  win::BecomeDpiAware();
  const int status = RunWindow(config, config.mainWindow);
  CoUninitialize();
  return status;
}

}  // namespace kestran
