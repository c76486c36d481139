// Text at the Win32 boundary: the host keeps UTF-8, Windows wants UTF-16
// (the wide "W" functions are used throughout, so the title's em dash and any
// folder name survive). Thread-safe.
#ifndef KESTRAN_PLATFORM_WINDOWS_WIN_TEXT_H_
#define KESTRAN_PLATFORM_WINDOWS_WIN_TEXT_H_

#include <string>
#include <string_view>

namespace kestran::win {

// UTF-16 of `utf8`; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-8 of `wide`; unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view wide);
// The system's description of a Win32 error code (GetLastError()), in UTF-8,
// without the trailing line break; the code in hex when there is none.
std::string DescribeError(unsigned long code);
// A COM result (HRESULT) as "0x" and eight lower-case hex digits.
std::string HresultText(long hr);

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_WIN_TEXT_H_
