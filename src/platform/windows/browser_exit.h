// The wait for the engine's browser process at the end. That process writes
// the page's local storage to disk as it exits, so the program waits for its
// exit before it ends; a runtime without the exit event is waited for not at
// all. Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_BROWSER_EXIT_H_
#define KESTRAN_PLATFORM_WINDOWS_BROWSER_EXIT_H_

#include <windows.h>

#include "WebView2.h"
#include "platform/windows/webview2_com.h"

namespace kestran::webview2 {

class BrowserExitWatch {
 public:
  // Starts watching the browser process of `environment`.
  void Watch(ICoreWebView2Environment* environment);

  // Waits, at most `bound_ms`, for the watched process's exit, pumping this
  // thread's messages (the runtime delivers the event through them), then
  // stops watching and lets go of the environment.
  void Wait(DWORD bound_ms);

 private:
  ComPtr<ICoreWebView2Environment5> environment_;
  EventRegistrationToken token_{};
  bool watching_ = false;
  bool exited_ = false;
};

}  // namespace kestran::webview2

#endif  // KESTRAN_PLATFORM_WINDOWS_BROWSER_EXIT_H_
