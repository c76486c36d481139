// The few cryptographic operations of the session store, on OpenSSL:
// random bytes, SHA-256, HKDF-SHA256 and AES-256-GCM. Byte strings are
// std::string. Failures come back as std::nullopt. Thread-safe.
#ifndef KESTRAN_SERVICE_CRYPTO_H_
#define KESTRAN_SERVICE_CRYPTO_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestran::service {

// `size` bytes from OpenSSL's CSPRNG.
std::optional<std::string> RandomBytes(std::size_t size);

// The 32-byte SHA-256 digest of `data`.
std::string Sha256(std::string_view data);

// `size` bytes of HKDF-SHA256 (RFC 5869) output.
std::optional<std::string> HkdfSha256(std::string_view key,
                                      std::string_view salt,
                                      std::string_view info, std::size_t size);

// AES-256-GCM with a fresh random 12-byte nonce: nonce || ciphertext || 16-byte
// tag. `aad` is authenticated, not stored: opening needs the same value.
std::optional<std::string> SealAesGcm(std::string_view key,
                                      std::string_view plaintext,
                                      std::string_view aad);
// The plaintext, or std::nullopt when the key, the data or `aad` do not match.
std::optional<std::string> OpenAesGcm(std::string_view key,
                                      std::string_view sealed,
                                      std::string_view aad);

// Lower-case hex, and back (std::nullopt for odd lengths or other letters).
std::string HexEncode(std::string_view bytes);
std::optional<std::string> HexDecode(std::string_view hex);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_CRYPTO_H_
