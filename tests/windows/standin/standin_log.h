// The stand-in's record of what the host did, one JSON object per line, in
// the file that KESTRAN_STANDIN_LOG names; the tests read it afterwards.
#ifndef KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_LOG_H_
#define KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_LOG_H_

#include <windows.h>

#include <string>
#include <string_view>

namespace standin {

std::string Utf8(std::wstring_view wide);
std::wstring Wide(std::string_view utf8);
// A JSON string literal of UTF-8 text.
std::string Json(std::string_view text);
std::string Base64(std::string_view bytes);
std::string GuidText(const GUID& guid);

// Appends `{"event":"<event>"<members>}` to the log; `members` is either
// empty or starts with a comma.
void Log(std::string_view event, const std::string& members = "");

}  // namespace standin

#endif  // KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_LOG_H_
