// Build-time compression and hashing of page files, shared by the asset packer
// and by the unit tests' fixture stores. Thread-safe.
#ifndef KESTRAN_PACK_PACK_DIGEST_H_
#define KESTRAN_PACK_PACK_DIGEST_H_

#include <optional>
#include <string>
#include <string_view>

namespace kestran {

// `bytes` as one brotli stream at the highest quality; nothing on failure.
std::optional<std::string> BrotliCompress(std::string_view bytes);

// Standard base64 (RFC 4648, padded) of `bytes`.
std::string Base64(std::string_view bytes);

// "'sha256-<base64 SHA-256 of bytes>'", a policy hash source.
std::string Sha256HashSource(std::string_view bytes);

}  // namespace kestran

#endif  // KESTRAN_PACK_PACK_DIGEST_H_
