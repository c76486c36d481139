// Small ASCII text helpers that the core, the host and the build tools share.
// HTML, the content security policy and JSON are defined over ASCII, so these
// never consult the C locale. Pure functions, thread-safe, usable in constant
// expressions.
#ifndef KESTRAN_CORE_ASCII_H_
#define KESTRAN_CORE_ASCII_H_

#include <string_view>

namespace kestran {

// Whether `text` ends with `suffix` (byte for byte).
constexpr bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

// ASCII whitespace as HTML and the content security policy define it:
// space, tab, line feed, form feed and carriage return.
constexpr bool IsAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The value of one hexadecimal digit (either case), or -1 for any other byte.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `c` with A-Z lowered; every other byte as it is.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace kestran

#endif  // KESTRAN_CORE_ASCII_H_
