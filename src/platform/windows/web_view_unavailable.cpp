// The web view while the system web view is not bound yet: every machine
// looks like one without the runtime, so the program shows the
// missing-runtime dialog and ends.
#include "platform/windows/web_view.h"

namespace kestran::win {

WebViewStart StartWebView(HWND, const HostConfig &,
                          const std::optional<std::wstring> &, TokenStore &) {
  return {WebViewOutcome::kNoRuntime, ""};
}

void ResizeWebView(HWND) {}

} // namespace kestran::win
