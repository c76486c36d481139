#include "platform/windows/browser_exit.h"

namespace kestran::webview2 {

void BrowserExitWatch::Watch(ICoreWebView2Environment* environment) {
  if (FAILED(QueryFor(environment, environment_.Put()))) return;
  auto exited = Callback<ICoreWebView2BrowserProcessExitedEventHandler,
                         ICoreWebView2Environment*,
                         ICoreWebView2BrowserProcessExitedEventArgs*>::
      Make([this](ICoreWebView2Environment*,
                  ICoreWebView2BrowserProcessExitedEventArgs*) {
        exited_ = true;
        return S_OK;
      });
  watching_ =
      SUCCEEDED(environment_->add_BrowserProcessExited(exited.Get(), &token_));
}

void BrowserExitWatch::Wait(DWORD bound_ms) {
  if (watching_) {
    const ULONGLONG deadline = GetTickCount64() + bound_ms;
    while (!exited_) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) break;
      MsgWaitForMultipleObjects(
          0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
      MSG message;
      // A quit message here (the window's own, posted as it went) has done
      // its work already: the loop it was meant for has ended.
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    environment_->remove_BrowserProcessExited(token_);
    watching_ = false;
  }
  environment_.Reset();
}

}  // namespace kestran::webview2
