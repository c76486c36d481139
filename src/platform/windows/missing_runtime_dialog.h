// The program's error dialogs, all task dialogs of one form: no owner, the
// program's name as the title, the error icon, one OK button. Each says
// what happened in its own words, so that a user (and a test) can tell them
// apart by their text. Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_MISSING_RUNTIME_DIALOG_H_
#define KESTRAN_PLATFORM_WINDOWS_MISSING_RUNTIME_DIALOG_H_

#include <string>

namespace kestran::win {

// Where the runtime can be downloaded; the dialog shows it as a link.
inline constexpr wchar_t kRuntimeDownloadUrl[] =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

// The web-view runtime is missing. Choosing the link opens the download page
// in the default browser and leaves the dialog open. Each Show function
// returns when the user has closed its dialog, false when the dialog could
// not be shown at all. `title` is the program's name.
bool ShowMissingRuntimeDialog(const std::string& title);

// The program's files are incomplete (WebView2Loader.dll is missing or
// cannot be loaded); reinstalling the program mends it.
bool ShowMissingLoaderDialog(const std::string& title);

// The runtime was found but the start failed afterwards (for example a
// runtime too old for a setting the program needs); `reason` says how.
bool ShowStartFailedDialog(const std::string& title, const std::string& reason);

// A second start found the first copy holding the instance lock but neither
// answering nor ending within the bound.
bool ShowNotRespondingDialog(const std::string& title);

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_MISSING_RUNTIME_DIALOG_H_
