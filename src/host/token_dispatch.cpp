#include "host/token_dispatch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/text_decoding.h"
#include "host/token_message.h"

namespace kestran {
namespace {

// The one answer to one message. Whoever answers first sends it; should
// every holder let go of it unanswered, it sends an error then.
class OnceReply {
 public:
  OnceReply(std::optional<std::int64_t> id, TokenReplySink sink)
      : id_(id), sink_(std::move(sink)) {}
  ~OnceReply() {
    if (sent_) return;
    try {
      Send(TokenErrorReply(id_, "tokenStore: the host gave no answer"));
    } catch (...) {
      // Out of memory for the error text itself: nothing can be sent.
    }
  }
  OnceReply(const OnceReply&) = delete;
  OnceReply& operator=(const OnceReply&) = delete;

  void Send(std::string json) noexcept {
    if (sent_) return;
    sent_ = true;
    try {
      sink_(std::move(json));
    } catch (...) {
      // The platform could not hand the answer over; nothing is left to do.
    }
  }

 private:
  std::optional<std::int64_t> id_;
  TokenReplySink sink_;
  bool sent_ = false;
};

void Answer(TokenStore& store, PendingLink* link, bool from_private_origin,
            TokenRequestParse parse, const std::shared_ptr<OnceReply>& once) {
  if (!from_private_origin) {
    return once->Send(
        TokenErrorReply(parse.id, "tokenStore: refused for this page"));
  }
  if (!parse.request) return once->Send(TokenErrorReply(parse.id, parse.error));
  const std::int64_t id = parse.request->id;
  switch (parse.request->op) {
    case TokenOp::kRead:
      store.Read([once, id](TokenRead read) {
        if (!read.status.ok()) {
          return once->Send(TokenErrorReply(id, read.status.message()));
        }
        // The page could only receive an altered copy of such a token.
        if (read.token && !IsValidUtf8(*read.token)) {
          return once->Send(TokenErrorReply(
              id, "tokenStore: the saved session is not well-formed text"));
        }
        once->Send(TokenReadReply(id, read.token));
      });
      break;
    case TokenOp::kSave:
      store.Save(std::move(parse.request->token), [once, id](TokenSaved saved) {
        once->Send(saved.status.ok()
                       ? TokenSavedReply(id, saved.persisted)
                       : TokenErrorReply(id, saved.status.message()));
      });
      break;
    case TokenOp::kRemove:
      store.Remove([once, id](StoreStatus status) {
        once->Send(status.ok() ? TokenDoneReply(id)
                               : TokenErrorReply(id, status.message()));
      });
      break;
    case TokenOp::kLink:
      once->Send(TokenLinkReply(
          id, link != nullptr ? link->Take() : std::optional<std::string>()));
      break;
  }
}

}  // namespace

void DispatchTokenMessage(TokenStore& store, bool from_private_origin,
                          std::string_view message,
                          TokenReplySink reply) noexcept {
  DispatchTokenMessage(store, nullptr, from_private_origin, message,
                       std::move(reply));
}

void DispatchTokenMessage(TokenStore& store, PendingLink* link,
                          bool from_private_origin, std::string_view message,
                          TokenReplySink reply) noexcept {
  std::shared_ptr<OnceReply> once;
  try {
    TokenRequestParse parse = ParseTokenRequest(message);
    // `reply` moves into the holder only once its memory is there.
    once = std::make_shared<OnceReply>(parse.id, std::move(reply));
    Answer(store, link, from_private_origin, std::move(parse), once);
  } catch (...) {
    // Only allocation can fail here. Once the holder exists, it answers when
    // its last holder lets go of it.
    if (once) return;
    try {
      reply(TokenErrorReply(std::nullopt,
                            "tokenStore: the host could not take the message"));
    } catch (...) {
    }
  }
}

}  // namespace kestran
