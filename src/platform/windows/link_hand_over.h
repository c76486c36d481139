// `monero:` links on Windows. The shell starts the program with the link as
// its first argument (the installer registers the command); when a copy
// already runs, the new start hands the link to it with WM_COPYDATA before
// it asks that copy's window to come forward, and ends. The running copy
// checks the link again on arrival (host/pending_link.h), as it checks one
// from its own command line: any web page can make such a link.
#ifndef KESTRAN_PLATFORM_WINDOWS_LINK_HAND_OVER_H_
#define KESTRAN_PLATFORM_WINDOWS_LINK_HAND_OVER_H_

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestran::win {

// Marks the WM_COPYDATA that carries a link ("KLNK"), so that no other data
// sent to the window is taken for one.
inline constexpr ULONG_PTR kLinkDataTag = 0x4B4C4E4B;

// The first argument of `command_line` (a whole command line, program name
// first, split as the C runtime splits it) when it has the scheme "monero:"
// in any case, as UTF-8; nothing for any other command line. A lone
// surrogate keeps its own three bytes, so that the link is refused as text
// that is not well-formed rather than kept altered.
std::optional<std::string> LinkArgument(const wchar_t* command_line);

// Sends `link` to the running copy's `window` and waits at most `bound_ms`
// for it to answer; true when that copy kept it. A link longer than any the
// host keeps is not sent.
bool SendLink(HWND window, std::string_view link, UINT bound_ms);

// The link that `data` carries, when it is a link hand-over (its tag, and at
// most kMaxLinkBytes bytes); nothing otherwise. The text is not checked yet.
std::optional<std::string> ReceivedLink(const COPYDATASTRUCT* data);

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_LINK_HAND_OVER_H_
