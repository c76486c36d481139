#include "pack_digest.h"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdint>

namespace kestran {

namespace {

// The smallest window that holds the whole file: a window larger than the
// file gains nothing, yet makes every decoder set up a ring buffer of its
// full size (4 MiB at the default) for each request.
int WindowBitsFor(size_t size) {
  int bits = BROTLI_MIN_WINDOW_BITS;
  while (bits < BROTLI_MAX_WINDOW_BITS && (size_t{1} << bits) - 16 < size) {
    ++bits;
  }
  return bits;
}

}  // namespace

std::optional<std::string> BrotliCompress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  if (out.empty()) out.resize(16);  // an empty input still needs its stream
  size_t size = out.size();
  const bool ok = BrotliEncoderCompress(
      BROTLI_MAX_QUALITY, WindowBitsFor(bytes.size()), BROTLI_MODE_GENERIC,
      bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
      reinterpret_cast<uint8_t*>(out.data()));
  if (!ok) return std::nullopt;
  out.resize(size);
  return out;
}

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
