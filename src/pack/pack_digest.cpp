#include "pack/pack_digest.h"

#include <brotli/encode.h>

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

}  // namespace kestran
