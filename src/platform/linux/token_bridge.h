// The page's only way into the host: the "tokenStore" script message handler.
//
// The page posts {op:"read"}, {op:"save", token:<text>} or {op:"remove"} to
// window.webkit.messageHandlers.tokenStore and awaits the reply: read gives
// the token text or null, save and remove give undefined, and any failure
// rejects with an error text. Messages are refused unless the web view shows
// a page of the private origin, so a page from anywhere else can never read
// the wallet session. The token is never logged. Main thread only.
#ifndef KESTRAN_PLATFORM_LINUX_TOKEN_BRIDGE_H_
#define KESTRAN_PLATFORM_LINUX_TOKEN_BRIDGE_H_

#include <webkit2/webkit2.h>

#include "host/token_store.h"

namespace kestran {

// Registers the handler on `manager` for the page shown in `view`. `view`
// and `store` must outlive the manager's use of the handler.
void InstallTokenBridge(WebKitUserContentManager* manager, WebKitWebView* view,
                        TokenStore& store);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_TOKEN_BRIDGE_H_
