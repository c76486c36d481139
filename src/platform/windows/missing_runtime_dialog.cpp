#include "platform/windows/missing_runtime_dialog.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <string>

namespace kestran::win {
namespace {

std::wstring DialogText() {
  return std::wstring(L"Could not find the WebView2 Runtime.\n\n") +
         L"Make sure it is installed or download it from <A HREF=\"" +
         kRuntimeDownloadUrl + L"\">" + kRuntimeDownloadUrl + L"</A>\n\n" +
         L"You may have it installed on another user account, but it is not "
         L"available for this one.";
}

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

bool ShowErrorDialog(const std::wstring& text) {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = OnDialogEvent;
  int button = 0;
  return SUCCEEDED(TaskDialogIndirect(&config, &button, nullptr, nullptr));
}

}  // namespace

bool ShowMissingRuntimeDialog() { return ShowErrorDialog(DialogText()); }

bool ShowMissingLoaderDialog() {
  // A runtime may well be installed; what is missing is part of the program,
  // so the runtime's download page would not help.
  return ShowErrorDialog(
      L"Kestran's program files are incomplete.\n\n"
      L"WebView2Loader.dll is missing from the program's folder or cannot be "
      L"loaded.\n\n"
      L"Reinstall Kestran to repair it.");
}

}  // namespace kestran::win
