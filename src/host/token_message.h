// The page-to-host token protocol, the same on every platform. The page
// posts one JSON object per call,
//   {"id": <integer>, "op": "read"}
//   {"id": <integer>, "op": "save", "token": <text>}
//   {"id": <integer>, "op": "remove"}
//   {"id": <integer>, "op": "link"}
// and the host answers each with one JSON object carrying the same id:
//   {"id": <id>, "ok": true, "token": <text or null>}  read (null: none saved)
//   {"id": <id>, "ok": true, "persisted": <bool>}      save (false: kept for
//                                                       this run only)
//   {"id": <id>, "ok": true}                           remove
//   {"id": <id>, "ok": true, "link": <text or null>}   link (the `monero:`
//                                                       link waiting, taken;
//                                                       null: none)
//   {"id": <id or null>, "ok": false, "error": <text>} any failure
// A read that fails is an error answer, never a null token: "nothing saved"
// and "could not read" must stay apart for the page.
//
// The request's id is kept in the answer whenever the message is one JSON
// object with a usable id, whatever else is wrong with it (a token that is
// not well-formed text, an unknown op); only then can the page's waiting call
// settle. Parsing never throws on bad input, takes time linear in the input
// and never recurses without bound. The token never appears in an error
// text. Platform-free; any thread.
#ifndef KESTRAN_HOST_TOKEN_MESSAGE_H_
#define KESTRAN_HOST_TOKEN_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestran {

// A bearer token is a few hundred bytes; anything far larger is not one, and
// refusing it keeps a runaway page from filling the protected store.
inline constexpr std::size_t kMaxTokenBytes = 16 * 1024;

enum class TokenOp { kRead, kSave, kRemove, kLink };

struct TokenRequest {
  std::int64_t id = 0;
  TokenOp op = TokenOp::kRead;
  std::string token;  // well-formed UTF-8; set for kSave only
};

// The request, or why the message is not one. `id` is the message's id when
// it had a usable one (a whole number from 0 to 2^53 - 1, which JavaScript
// counts exactly), so that even a refusal reaches the waiting call.
struct TokenRequestParse {
  std::optional<TokenRequest> request;
  std::optional<std::int64_t> id;
  std::string error;  // set when request is empty
};

// Reads one message as the page posted it: JSON text in UTF-8. Text inside
// strings that is not well-formed (a lone surrogate, escaped or written as
// its three WTF-8 bytes, or invalid UTF-8) does not stop the reading; such a
// string is simply never taken as an op or a token.
TokenRequestParse ParseTokenRequest(std::string_view json);

// The answers, as JSON text in well-formed UTF-8 (any invalid sequence in
// `token` or `error` is written as U+FFFD).
std::string TokenReadReply(std::int64_t id,
                           const std::optional<std::string>& token);
std::string TokenSavedReply(std::int64_t id, bool persisted);
std::string TokenDoneReply(std::int64_t id);
std::string TokenLinkReply(std::int64_t id,
                           const std::optional<std::string>& link);
std::string TokenErrorReply(std::optional<std::int64_t> id,
                            std::string_view error);

// An answer read back, as the page sees it; for tests and the fuzz target.
struct TokenReply {
  std::optional<std::int64_t> id;  // empty when the answer's id is null
  bool ok = false;
  bool has_token = false;            // a "token" member is present
  std::optional<std::string> token;  // its text; empty when null
  std::optional<bool> persisted;
  bool has_link = false;            // a "link" member is present
  std::optional<std::string> link;  // its text; empty when null
  std::optional<std::string> error;
};

// The answer in `json`, or nothing when it is not a JSON object whose "ok"
// is a boolean and whose "id" is a usable id or null.
std::optional<TokenReply> ParseTokenReply(std::string_view json);

}  // namespace kestran

#endif  // KESTRAN_HOST_TOKEN_MESSAGE_H_
