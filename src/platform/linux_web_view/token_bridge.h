// The page's only way into the host: the "tokenStore" script message handler.
//
// The page posts a token message (host/token_message.h has the forms) to
// window.webkit.messageHandlers.tokenStore and awaits the reply, which is
// the answer object itself. This file only hands the message over as JSON
// text and the answer back as a script value; the protocol, its limits and
// the refusal of every page that is not of the private origin live in the
// platform-free dispatcher (host/token_dispatch.h). The token is never
// logged. Main thread only.
#ifndef KESTRAN_PLATFORM_LINUX_WEB_VIEW_TOKEN_BRIDGE_H_
#define KESTRAN_PLATFORM_LINUX_WEB_VIEW_TOKEN_BRIDGE_H_

#include <webkit2/webkit2.h>

#include "host/pending_link.h"
#include "host/token_store.h"

namespace kestran {

// Registers the handler on `manager` for the page shown in `view`, which
// also hands the page the waiting `monero:` link. `view`, `store` and `link`
// must outlive the manager's use of the handler.
void InstallTokenBridge(WebKitUserContentManager* manager, WebKitWebView* view,
                        TokenStore& store, PendingLink& link);

// Tells the page in `view` that a link waits, when the page shown is of the
// private origin; the page then takes it with the op "link".
void AnnounceLink(WebKitWebView* view);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_WEB_VIEW_TOKEN_BRIDGE_H_
