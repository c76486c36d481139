#include "service/random_login.h"

#include <optional>

#include "service/crypto.h"

namespace kestran::service {

bool RandomHex(std::size_t bytes, std::string* out) {
  const std::optional<std::string> random = RandomBytes(bytes);
  if (!random) return false;
  *out = HexEncode(*random);
  return true;
}

bool MakeRandomLogin(RpcLogin* login, std::string* error) {
  if (!RandomHex(8, &login->user) || !RandomHex(16, &login->password)) {
    *error = "the system's random source failed";
    return false;
  }
  return true;
}

}  // namespace kestran::service
