// The page's token store over WebView2's web messages. The page posts a
// token message (host/token_message.h has the forms) with
// window.chrome.webview.postMessage; the host answers each with
// PostWebMessageAsJson, and the page matches answers by their id. This file
// only hands the message over as JSON text, with whether its document is of
// the private origin, and the answer back; the protocol, its limits and the
// refusal of every other page live in the platform-free dispatcher
// (host/token_dispatch.h). The token is never logged. The same channel
// gives the page the waiting `monero:` link (op "link"). Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_TOKEN_BRIDGE_H_
#define KESTRAN_PLATFORM_WINDOWS_TOKEN_BRIDGE_H_

#include "WebView2.h"
#include "host/pending_link.h"
#include "host/token_store.h"

namespace kestran::webview2 {

// Answers one message; `store` and `link` (the program's waiting link, which
// op "link" takes) must outlive `view`.
HRESULT AnswerTokenMessage(ICoreWebView2* view,
                           ICoreWebView2WebMessageReceivedEventArgs* args,
                           TokenStore& store, PendingLink& link);

// Has `view` hand every web message to AnswerTokenMessage; `store` and
// `link` must outlive `view`.
HRESULT InstallTokenBridge(ICoreWebView2* view, TokenStore& store,
                           PendingLink& link);

// Tells the page in `view` that a link waits (it then asks with op "link"),
// when its document is of the private origin; no other page hears of it.
HRESULT TellPageOfLink(ICoreWebView2* view);

}  // namespace kestran::webview2

#endif  // KESTRAN_PLATFORM_WINDOWS_TOKEN_BRIDGE_H_
