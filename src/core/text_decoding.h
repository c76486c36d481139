// Decoding of request addresses into text. Pure functions, thread-safe.
#ifndef KESTRAN_CORE_TEXT_DECODING_H_
#define KESTRAN_CORE_TEXT_DECODING_H_

#include <string>
#include <string_view>

namespace kestran {

// Each "%" followed by two hexadecimal digits becomes that byte; any other
// "%" is kept as it is, so a malformed address never fails a request.
std::string PercentDecode(std::string_view text);

// `bytes` as valid UTF-8: each maximal invalid subsequence becomes U+FFFD,
// the way browsers and most decoders do it.
std::string ToValidUtf8(std::string_view bytes);

}  // namespace kestran

#endif  // KESTRAN_CORE_TEXT_DECODING_H_
