// Decoding of request addresses and messages into text. Pure functions,
// thread-safe.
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

// True when `bytes` is well-formed UTF-8: no invalid sequence, no overlong
// form, no surrogate code point.
bool IsValidUtf8(std::string_view bytes);

// The UTF-8 of UTF-16 `units`, except that a lone surrogate is written as
// the three bytes its code point would take (WTF-8) instead of being
// replaced. The text stays as long as it was, and IsValidUtf8 then tells
// that it was not well-formed, so a reader can refuse such text rather than
// keep an altered copy of it.
std::string Utf16ToWtf8(std::u16string_view units);

}  // namespace kestran

#endif  // KESTRAN_CORE_TEXT_DECODING_H_
