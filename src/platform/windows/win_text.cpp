/*
 * Converts text between UTF-8 and UTF-16 and formats Windows error codes as UTF-8 text. The
 * functions share no state; DescribeError passes the system's wide message through Narrow.
 */
#include "platform/windows/win_text.h"

#include <windows.h>

#include <cstdio>

namespace kestran::win {

std::wstring Widen(std::string_view utf8) {
  // The Win32 converter rejects a length of zero, so empty text returns early.
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  // The first call only measures. With an explicit length no terminator is counted: the two bytes
  // C3 A9 give a count of 1.
  const int count =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), count);
  return out;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr,
                                        0, nullptr, nullptr);
  std::string out(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), count, nullptr,
                      nullptr);
  return out;
}

std::string DescribeError(unsigned long code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in text, hence the cast and
  // the LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : L"";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' ||
          message.back() == L' ')) {
    message.pop_back();
  }
  char hex[32];
  std::snprintf(hex, sizeof(hex), "error 0x%08lx", code);
  if (message.empty()) return hex;
  // Code 5 ends in "(error 0x00000005)".
  return Narrow(message) + " (" + hex + ")";
}

std::string HresultText(long hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

}  // namespace kestran::win
