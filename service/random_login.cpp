#include "service/random_login.h"

#include <openssl/rand.h>

#include <cstddef>

namespace kestran::service {
bool RandomHex(std::size_t bytes, std::string* out) {
  unsigned char buf[32];
  if (bytes > sizeof buf || RAND_bytes(buf, static_cast<int>(bytes)) != 1)
    return false;
  static const char kHex[] = "0123456789abcdef";
  out->clear();
  for (std::size_t i = 0; i < bytes; ++i) {
    out->push_back(kHex[buf[i] >> 4]);
    out->push_back(kHex[buf[i] & 0xf]);
  }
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
