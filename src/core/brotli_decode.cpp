#include "brotli_decode.h"

#include <brotli/decode.h>

#include <cstdint>
#include <memory>

namespace kestran {

std::optional<std::string> BrotliDecompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>
      state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr),
            &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  // Start with room for the compressed length and grow as the stream needs;
  // the page's files compress a few times over, so a few doublings suffice.
  std::string out(compressed.size() < 64 ? 64 : compressed.size(), '\0');
  size_t produced = 0;
  size_t available_in = compressed.size();
  const auto* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  for (;;) {
    size_t available_out = out.size() - produced;
    auto* next_out = reinterpret_cast<uint8_t*>(&out[produced]);
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                      &available_out, &next_out, nullptr);
    produced = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what the
        // packer wrote.
        if (available_in != 0) return std::nullopt;
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace kestran
