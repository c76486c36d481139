// The token store's messages where the web view offers only a message
// channel (WebView2's web messages): the page posts one JSON object per call,
//   {"id": <integer>, "op": "read"}
//   {"id": <integer>, "op": "save", "token": <text>}
//   {"id": <integer>, "op": "remove"}
// and the host answers each with one JSON object carrying the same id:
//   {"id": <id>, "ok": true, "token": <text or null>}   (read)
//   {"id": <id>, "ok": true}                            (save, remove)
//   {"id": <id or null>, "ok": false, "error": <text>}  (any failure)
// Anything else the page might post is refused with an error answer; parsing
// never throws on bad input and never recurses without bound. The token never
// appears in an error text. Platform-free; any thread.
#ifndef KESTRAN_HOST_TOKEN_MESSAGE_H_
#define KESTRAN_HOST_TOKEN_MESSAGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/token_store.h"

namespace kestran {

// A bearer token is a few hundred bytes; anything far larger is not one, and
// refusing it keeps a runaway page from filling the protected store.
inline constexpr std::size_t kMaxTokenBytes = 16 * 1024;

enum class TokenOp { kRead, kSave, kRemove };

struct TokenRequest {
  std::int64_t id = 0;
  TokenOp op = TokenOp::kRead;
  std::string token;  // UTF-8; set for kSave only
};

// The request, or why the message is not one. `id` is the message's id when
// it had a usable one, so that even a refusal reaches the waiting call.
struct TokenRequestParse {
  std::optional<TokenRequest> request;
  std::optional<std::int64_t> id;
  std::string error;  // set when request is empty
};

// Reads one message as the page posted it (JSON text, UTF-8).
TokenRequestParse ParseTokenRequest(std::string_view json);

// The answers, as JSON text (UTF-8).
std::string TokenReadReply(std::int64_t id,
                           const std::optional<std::string>& token);
std::string TokenDoneReply(std::int64_t id);
std::string TokenErrorReply(std::optional<std::int64_t> id,
                            std::string_view error);

}  // namespace kestran

#endif  // KESTRAN_HOST_TOKEN_MESSAGE_H_
