/*
 * Extracts a link from a command line as UTF-8, passes its bytes to a window in another process
 * and copies them out again on arrival. SendLink and ReceivedLink share the tag and the
 * kMaxLinkBytes limit, so a change to either must suit both ends. The byte count alone marks the
 * end of the text; no terminating zero is counted.
 */
#include "platform/windows/link_hand_over.h"

#include <shellapi.h>

#include <cwchar>

#include "core/text_decoding.h"
#include "host/pending_link.h"

namespace kestran::win {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

bool HasLinkScheme(const wchar_t* argument) {
  return _wcsnicmp(argument, L"monero:", 7) == 0;
}

}  // namespace

std::optional<std::string> LinkArgument(const wchar_t* command_line) {
  if (command_line == nullptr) return std::nullopt;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(command_line, &count);
  if (arguments == nullptr) return std::nullopt;
  std::optional<std::string> link;
  // Index 0 is the program name, so a link needs at least two entries.
  if (count >= 2 && HasLinkScheme(arguments[1])) {
    link = Utf16ToWtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(arguments[1]),
                            std::wcslen(arguments[1])));
  }
  LocalFree(arguments);
  return link;
}

bool SendLink(HWND window, std::string_view link, UINT bound_ms) {
  if (link.size() > kMaxLinkBytes) return false;
  COPYDATASTRUCT data{};
  data.dwData = kLinkDataTag;
  data.cbData = static_cast<DWORD>(link.size());
  // The receiver only reads it; Windows copies it into the other process.
  data.lpData = const_cast<char*>(link.data());
  DWORD_PTR kept = FALSE;
  // Zero means a timeout or a failed send, and any answer but TRUE counts as not kept.
  return SendMessageTimeoutW(window, WM_COPYDATA, 0,
                             reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                             bound_ms, &kept) != 0 &&
         kept == TRUE;
}

std::optional<std::string> ReceivedLink(const COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != kLinkDataTag ||
      data->cbData > kMaxLinkBytes ||
      (data->cbData > 0 && data->lpData == nullptr)) {
    return std::nullopt;
  }
  return std::string(static_cast<const char*>(data->lpData), data->cbData);
}

}  // namespace kestran::win
