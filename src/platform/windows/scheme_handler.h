// The private origin's answers in WebView2: every request that the runtime
// hands over for http://kestran.localhost/* is answered from the asset store
// with the core's status, every header the core gives (the policy on HTML
// answers included) and the body bytes. Nothing under the origin reaches the
// network, not even when answering fails. Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_SCHEME_HANDLER_H_
#define KESTRAN_PLATFORM_WINDOWS_SCHEME_HANDLER_H_

#include <string>

#include "WebView2.h"
#include "core/request_answer.h"
#include "host/host_config.h"

namespace kestran::webview2 {

// The answer's headers as the runtime takes them: "Name: value" lines joined
// by CR LF.
std::wstring HeaderBlock(const Answer& answer);

// The headers of the answer given when answering failed: the origin and a
// plain-text type, as on every error answer.
std::wstring ErrorHeaderBlock();

// Answers the request in `args` from `config`'s asset store. Every request
// gets a response: when reading the request or building the answer fails,
// status 500 with no body. Fails only when not even that can be given.
HRESULT AnswerWebResource(ICoreWebView2Environment* environment,
                          const HostConfig& config,
                          ICoreWebView2WebResourceRequestedEventArgs* args);

// Has `view` hand every request under the private origin to
// AnswerWebResource. `environment` and `config` must outlive `view`.
HRESULT ServePrivateOrigin(ICoreWebView2* view,
                           ICoreWebView2Environment* environment,
                           const HostConfig& config);

}  // namespace kestran::webview2

#endif  // KESTRAN_PLATFORM_WINDOWS_SCHEME_HANDLER_H_
