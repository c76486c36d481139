// JSON string literals, for the small JSON texts that the host and its tools
// write by hand (token replies, the answer tool's lines, test logs). Pure
// function, thread-safe.
#ifndef KESTRAN_CORE_JSON_STRING_H_
#define KESTRAN_CORE_JSON_STRING_H_

#include <string>
#include <string_view>

namespace kestran {

// `text` as a quoted JSON string: '"' and '\' are escaped with a backslash,
// the control bytes below 0x20 as "\u00XX"; every other byte is copied, so
// valid UTF-8 stays valid UTF-8, which JSON takes as it is.
std::string JsonString(std::string_view text);

}  // namespace kestran

#endif  // KESTRAN_CORE_JSON_STRING_H_
