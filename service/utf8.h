// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above
// U+10FFFF), for request bodies: a body that is not UTF-8 is refused with a
// clear message before any JSON parsing.
#ifndef KESTRAN_SERVICE_UTF8_H_
#define KESTRAN_SERVICE_UTF8_H_

#include <string_view>

namespace kestran::service {

bool IsValidUtf8(std::string_view text);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_UTF8_H_
