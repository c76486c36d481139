// Base64 and SHA-256 of page files through the Windows system libraries
// (CNG and CryptoAPI), for the unit tests' fixture stores when the tests
// themselves are built for Windows. The packer proper always runs on the
// build machine with OpenSSL.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <stdexcept>

#include "pack/pack_digest.h"

namespace kestran {

std::string Base64(std::string_view bytes) {
  if (bytes.empty()) return "";
  const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  const auto size = static_cast<DWORD>(bytes.size());
  constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD length = 0;
  if (!CryptBinaryToStringA(data, size, kFlags, nullptr, &length)) {
    throw std::runtime_error("CryptBinaryToStringA failed");
  }
  std::string out(length, '\0');
  if (!CryptBinaryToStringA(data, size, kFlags, out.data(), &length)) {
    throw std::runtime_error("CryptBinaryToStringA failed");
  }
  out.resize(length);  // the count written excludes the terminating zero
  return out;
}

std::string Sha256HashSource(std::string_view bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(
          &algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    throw std::runtime_error("no SHA-256 provider");
  }
  unsigned char digest[32];
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCRYPT_SUCCESS(
      BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  ok =
      ok && BCRYPT_SUCCESS(BCryptHashData(
                hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                static_cast<ULONG>(bytes.size()), 0));
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof(digest), 0));
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) throw std::runtime_error("SHA-256 failed");
  return "'sha256-" +
         Base64(std::string_view(reinterpret_cast<const char*>(digest),
                                 sizeof(digest))) +
         "'";
}

}  // namespace kestran
