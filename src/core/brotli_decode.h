// Decompression of one brotli stream (RFC 7932). Stateless and thread-safe.
#ifndef KESTRAN_CORE_BROTLI_DECODE_H_
#define KESTRAN_CORE_BROTLI_DECODE_H_

#include <optional>
#include <string>
#include <string_view>

namespace kestran {

// The whole decompressed content of `compressed`, which must be exactly one
// complete stream. Returns nothing for a damaged, truncated or over-long
// stream.
std::optional<std::string> BrotliDecompress(std::string_view compressed);

}  // namespace kestran

#endif  // KESTRAN_CORE_BROTLI_DECODE_H_
