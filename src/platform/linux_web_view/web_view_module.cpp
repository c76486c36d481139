// The entry of kestran-webview.so: the only symbol the module exports.
#include "platform/linux_web_view/web_view_module.h"

#include "platform/linux_web_view/web_view.h"

namespace {

const kestran::WebViewModule kModule{kestran::kWebViewBuild,
                                     &kestran::AddWebView,
                                     &kestran::AnnounceLinkInWindow};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kestran::WebViewModule*
kestran_web_view_module() {
  return &kModule;
}
