// Base64 and SHA-256 of page files through OpenSSL, on the build machine.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "pack/pack_digest.h"

namespace kestran {

std::string Base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

std::string Sha256HashSource(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
         digest);
  return "'sha256-" +
         Base64(std::string_view(reinterpret_cast<const char*>(digest),
                                 sizeof(digest))) +
         "'";
}

}  // namespace kestran
