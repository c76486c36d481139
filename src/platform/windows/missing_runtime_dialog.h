// The program's two error dialogs, both task dialogs of one form: the
// web-view runtime is missing, or the program's own WebView2Loader.dll is.
// Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_MISSING_RUNTIME_DIALOG_H_
#define KESTRAN_PLATFORM_WINDOWS_MISSING_RUNTIME_DIALOG_H_

namespace kestran::win {

// Where the runtime can be downloaded; the dialog shows it as a link.
inline constexpr wchar_t kRuntimeDownloadUrl[] =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

// Shows the task dialog (no owner, title "Error", the error icon, one OK
// button) and returns when the user has closed it. Choosing the link opens
// the download page in the default browser and leaves the dialog open.
// Returns false when the dialog could not be shown at all.
bool ShowMissingRuntimeDialog();

// The same form (no owner, title "Error", the error icon, one OK button),
// saying that the program's files are incomplete (WebView2Loader.dll is
// missing or cannot be loaded) and that reinstalling the program mends it.
// Returns false when the dialog could not be shown at all.
bool ShowMissingLoaderDialog();

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_MISSING_RUNTIME_DIALOG_H_
