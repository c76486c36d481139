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
#include "platform/windows/web_view.h"

namespace kestran {

int RunApp(const HostConfig &config) {
  // The web view and the shell's link handling want a single-threaded COM
  // apartment on the window's thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED |
                                                  COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) {
    std::fprintf(stderr, "error while running application: COM: 0x%08lx\n",
                 static_cast<unsigned long>(com));
    return kExitFatal;
  }
  win::BecomeDpiAware();
  const WindowSettings *settings = &config.mainWindow;
  const std::optional<std::wstring> data_folder =
      win::EnsureDataFolder(config.identity.identifier);
  static win::DpapiTokenStore store(data_folder); // outlives the window

  const win::MainWindowResult created =
      win::CreateMainWindow(config, *settings);
  if (created.window == nullptr) {
    std::fprintf(stderr, "Failed to setup app: %s\n", created.error.c_str());
    return kExitFatal;
  }
  const win::WebViewStart web_view =
      win::StartWebView(created.window, config, data_folder, store);
  if (web_view.outcome != win::WebViewOutcome::kStarted) {
    std::string error = web_view.error;
    if (web_view.outcome == win::WebViewOutcome::kNoRuntime) {
      // Before the window goes: destroying it posts the quit message, which
      // would end the dialog's own message loop at once.
      if (!win::ShowMissingRuntimeDialog()) {
        std::fprintf(stderr, "cannot show the missing-runtime dialog\n");
      }
      error = "no WebView2 runtime is available";
    }
    DestroyWindow(created.window);
    std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
    return kExitFatal;
  }
  ShowWindow(created.window, SW_SHOWNORMAL);
  UpdateWindow(created.window);
  const int status = win::RunMessageLoop();
  CoUninitialize();
  return status;
}

} // namespace kestran
