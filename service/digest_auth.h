// HTTP digest authentication (RFC 2617, MD5, qop "auth") as Monero's RPC
// servers ask for it: they offer an MD5 and an MD5-sess challenge in two
// WWW-Authenticate headers, and the client answers the MD5 one itself.
#ifndef KESTRAN_SERVICE_DIGEST_AUTH_H_
#define KESTRAN_SERVICE_DIGEST_AUTH_H_

#include <map>
#include <string>

namespace kestran::service {

// The parameters of one challenge or answer: `Digest a="b",c=d` gives
// {a: b, c: d}. Empty when the header is not a digest one.
std::map<std::string, std::string> ParseDigestFields(const std::string& header);

struct DigestRequest {
  std::string method;  // "POST"
  std::string uri;     // "/json_rpc"
  std::string user;
  std::string password;
  std::string cnonce;  // the client's random nonce
  std::string nc = "00000001";
};

// MD5 in lower-case hex.
std::string Md5Hex(const std::string& text);

// The "response" value for `challenge` (realm, nonce, qop "auth" or none).
std::string DigestResponse(const std::map<std::string, std::string>& challenge,
                           const DigestRequest& request);

// The Authorization header's value answering `challenge`.
std::string DigestAuthorization(
    const std::map<std::string, std::string>& challenge,
    const DigestRequest& request);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_DIGEST_AUTH_H_
