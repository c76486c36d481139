// The host's side of the token protocol (host/token_message.h), apart from
// any web view: one message in, one answer out. Each platform's bridge only
// hands the page's message over as text and the answer back to the page.
// Main thread only (the store's thread).
#ifndef KESTRAN_HOST_TOKEN_DISPATCH_H_
#define KESTRAN_HOST_TOKEN_DISPATCH_H_

#include <functional>
#include <string>
#include <string_view>

#include "host/pending_link.h"
#include "host/token_store.h"

namespace kestran {

// Receives the answer as JSON text (well-formed UTF-8).
using TokenReplySink = std::function<void(std::string json)>;

// Answers `message`, the JSON text the page posted, from `store`, and calls
// `reply` exactly once with the answer: at once when the message is refused,
// otherwise when the store completes. `from_private_origin` says whether the
// message came from a document of the private origin; a message from any
// other page is refused without touching the store, so that no other page
// can read or replace the wallet session. Should the store let go of its
// completion without calling it, or memory run out on the way, the answer
// is an error, so the page's call always settles. A token read back that is
// not well-formed text is answered as a read failure. Throws nothing.
// `store` must outlive the answer.
void DispatchTokenMessage(TokenStore& store, bool from_private_origin,
                          std::string_view message,
                          TokenReplySink reply) noexcept;

// The same, with the op "link" answered from `link` (taking the waiting link
// out of it); without one, that op is answered with a null link. `link`
// must outlive the answer, which is sent at once.
void DispatchTokenMessage(TokenStore& store, PendingLink* link,
                          bool from_private_origin, std::string_view message,
                          TokenReplySink reply) noexcept;

}  // namespace kestran

#endif  // KESTRAN_HOST_TOKEN_DISPATCH_H_
