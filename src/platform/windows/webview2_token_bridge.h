// The page's token store over WebView2's web messages. The page posts
// {id, op, token?} with window.chrome.webview.postMessage; the host answers
// each with PostWebMessageAsJson carrying the same id (host/token_message.h
// has the message forms). A message from any document that is not of the
// private origin is refused without touching the store, so no other page
// could read the wallet session; malformed messages get an error answer.
// The token is never logged. Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_TOKEN_BRIDGE_H_
#define KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_TOKEN_BRIDGE_H_

#include "host/token_store.h"
#include "WebView2.h"

namespace kestran::webview2 {

// Answers one message; `store` must outlive `view`.
HRESULT AnswerTokenMessage(ICoreWebView2* view,
                           ICoreWebView2WebMessageReceivedEventArgs* args,
                           TokenStore& store);

}  // namespace kestran::webview2

#endif  // KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_TOKEN_BRIDGE_H_
