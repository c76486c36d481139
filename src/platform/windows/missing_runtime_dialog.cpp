#include "platform/windows/missing_runtime_dialog.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include "platform/windows/win_text.h"

namespace kestran::win {
namespace {

HRESULT CALLBACK OnDialogEvent(HWND, UINT event, WPARAM, LPARAM lparam,
                               LONG_PTR) {
  if (event == TDN_HYPERLINK_CLICKED) {
    // The link's target comes from the dialog's own fixed text, so nothing
    // but the download page can be opened from here.
    const auto* url = reinterpret_cast<const wchar_t*>(lparam);
    ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;  // the dialog stays open; only its button closes it
}

bool ShowErrorDialog(const std::string& title, const std::wstring& text) {
  const std::wstring wide_title = Widen(title);
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = wide_title.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = OnDialogEvent;
  int button = 0;
  return SUCCEEDED(TaskDialogIndirect(&config, &button, nullptr, nullptr));
}

}  // namespace

bool ShowMissingRuntimeDialog(const std::string& title) {
  return ShowErrorDialog(
      title, std::wstring(L"Could not find the WebView2 Runtime.\n\n") +
                 L"Make sure it is installed or download it from <A HREF=\"" +
                 kRuntimeDownloadUrl + L"\">" + kRuntimeDownloadUrl +
                 L"</A>\n\n" +
                 L"You may have it installed on another user account, but it "
                 L"is not available for this one.");
}

bool ShowMissingLoaderDialog(const std::string& title) {
  // A runtime may well be installed; what is missing is part of the program,
  // so the runtime's download page would not help.
  return ShowErrorDialog(
      title,
      L"Kestran's program files are incomplete.\n\n"
      L"WebView2Loader.dll is missing from the program's folder or cannot be "
      L"loaded.\n\n"
      L"Reinstall Kestran to repair it.");
}

bool ShowStartFailedDialog(const std::string& title,
                           const std::string& reason) {
  // The reason is the host's own text (an HRESULT at most), never the page's.
  return ShowErrorDialog(
      title, L"Kestran could not start its window.\n\n" + Widen(reason) +
                 L".\n\n"
                 L"The WebView2 Runtime may be too old: update it from <A "
                 L"HREF=\"" +
                 kRuntimeDownloadUrl + L"\">" + kRuntimeDownloadUrl +
                 L"</A>, or reinstall Kestran.");
}

bool ShowNotRespondingDialog(const std::string& title) {
  return ShowErrorDialog(
      title,
      L"Kestran is already running but does not respond.\n\n"
      L"Close the running Kestran (or end it in the Task Manager), then start "
      L"Kestran again.");
}

}  // namespace kestran::win
