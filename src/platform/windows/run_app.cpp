// The Windows desktop shell: the main window, its web view and the token
// store, on the main thread's message loop.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/pending_link.h"
#include "platform/host_platform.h"
#include "platform/windows/data_folder.h"
#include "platform/windows/dpapi_token_store.h"
#include "platform/windows/link_hand_over.h"
#include "platform/windows/main_window.h"
#include "platform/windows/missing_runtime_dialog.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/web_view.h"

namespace kestran {
namespace {

// How long a second start waits for a running copy that is starting or
// ending to answer or to end: well beyond a start's first window and a
// close's wait for the browser process below.
constexpr DWORD kHandOverBoundMs = 30000;
// How long a close waits for the engine's browser process to exit, so that
// the page's local storage is on disk; a hung engine does not keep the
// program from ending.
constexpr DWORD kBrowserExitBoundMs = 5000;

// Reports a failure to start the web view: the dialog that belongs to it,
// then the reason on stderr. Called outside the runtime's callbacks.
void ReportWebViewFailure(const std::string& title,
                          const win::WebViewStart& failure) {
  bool shown = true;
  switch (failure.outcome) {
    case win::WebViewOutcome::kNoRuntime:
      shown = win::ShowMissingRuntimeDialog(title);
      break;
    case win::WebViewOutcome::kLoaderMissing:
      shown = win::ShowMissingLoaderDialog(title);
      break;
    case win::WebViewOutcome::kFailed:
      // Without it the user would see a window flash away and nothing more.
      shown = win::ShowStartFailedDialog(title, failure.error);
      break;
    case win::WebViewOutcome::kStarted:
      break;
  }
  if (!shown) std::fprintf(stderr, "cannot show the error dialog\n");
  std::fprintf(stderr, "Failed to setup app: %s\n", failure.error.c_str());
  std::fflush(stderr);
}

// The `monero:` link the program was started with, once checked (a line on
// stderr when it is dropped); nothing for any other command line.
std::optional<std::string> StartLink() {
  std::optional<std::string> argument = win::LinkArgument(GetCommandLineW());
  if (!argument) return std::nullopt;
  PendingLink checked;
  if (!checked.Offer(*argument)) return std::nullopt;
  return checked.Take();
}

// The window, its web view and the loop; every WebView2 object is released
// before it returns. `start_link` waits for the page from the start.
int RunWindow(const HostConfig& config, const WindowSettings& settings,
              const std::optional<std::string>& start_link) {
  const std::optional<std::wstring> data_folder =
      win::EnsureDataFolder(config.identity.identifier);
  static win::DpapiTokenStore store(data_folder);  // outlives the window
  static PendingLink link;                         // likewise
  if (start_link) link.Offer(*start_link);

  const win::MainWindowResult created = win::CreateMainWindow(config, settings);
  if (created.window == nullptr) {
    std::fprintf(stderr, "Failed to setup app: %s\n", created.error.c_str());
    return kExitFatal;
  }
  win::WebView web_view(created.window, config, store, link);
  win::AttachWebView(created.window, web_view);
  win::WebViewStart failure = web_view.Start(data_folder);
  int status = kExitFatal;
  if (failure.outcome == win::WebViewOutcome::kStarted) {
    ShowWindow(created.window, SW_SHOWNORMAL);
    UpdateWindow(created.window);
    status = win::RunMessageLoop();
    failure = web_view.Failure();
  }
  if (failure.outcome != win::WebViewOutcome::kStarted) {
    // Before the window goes: destroying it posts the quit message, which
    // would end the dialog's own message loop at once.
    ReportWebViewFailure(config.identity.productName, failure);
    status = kExitFatal;
  }
  if (IsWindow(created.window)) DestroyWindow(created.window);
  web_view.Finish(kBrowserExitBoundMs);
  return status;
}

}  // namespace

int RunApp(const HostConfig& config) {
  const std::optional<std::string> start_link = StartLink();
  switch (win::ClaimOrHandOver(config.identity.identifier, kHandOverBoundMs,
                               start_link)) {
    case win::InstanceClaim::kFirst:
      break;
    case win::InstanceClaim::kHandedOver:
      return kExitClosed;
    case win::InstanceClaim::kNoAnswer:
      std::fprintf(stderr,
                   "Failed to setup app: another copy holds the instance lock "
                   "and does not respond\n");
      if (!win::ShowNotRespondingDialog(config.identity.productName)) {
        std::fprintf(stderr, "cannot show the error dialog\n");
      }
      return kExitFatal;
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
  const int status = RunWindow(config, config.mainWindow, start_link);
  // The data folder is free now: a start waiting for the lock may run.
  win::ReleaseInstanceLock();
  CoUninitialize();
  return status;
}

}  // namespace kestran
