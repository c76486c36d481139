// Test program: prints the texts of the top-level window titled argv[1] and
// of its controls, one a line in UTF-8 (a check box's text after "[x] " or
// "[ ] ") and the size of each picture shown, so that a test can tell the
// program's dialogs apart by what they say. Exits 1 when there is no such
// window.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/windows/win_text.h"

namespace {

// "[x] " or "[ ] " for a check box (its state), else "".
const char* CheckMark(HWND window) {
  wchar_t kind[32] = {};
  GetClassNameW(window, kind, sizeof(kind) / sizeof(kind[0]));
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
  if (lstrcmpiW(kind, L"Button") != 0 ||
      (style != BS_CHECKBOX && style != BS_AUTOCHECKBOX)) {
    return "";
  }
  DWORD_PTR state = 0;
  SendMessageTimeoutW(window, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000,
                      &state);
  return state == BST_CHECKED ? "[x] " : "[ ] ";
}

void PrintText(HWND window) {
  wchar_t text[4096] = {};
  // Across processes WM_GETTEXT is the way to ask (GetWindowTextW returns
  // only a caption held by the caller's own process for foreign windows).
  SendMessageTimeoutW(window, WM_GETTEXT, sizeof(text) / sizeof(text[0]),
                      reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                      nullptr);
  if (text[0] != L'\0') {
    std::printf("%s%s\n", CheckMark(window),
                kestran::win::Narrow(text).c_str());
  }
}

// "[picture <width> x <height>]" for a visible bitmap control: the size it
// is drawn at.
void PrintPicture(HWND window) {
  wchar_t kind[32] = {};
  GetClassNameW(window, kind, sizeof(kind) / sizeof(kind[0]));
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  if (lstrcmpiW(kind, L"Static") != 0 || (style & SS_TYPEMASK) != SS_BITMAP ||
      !IsWindowVisible(window)) {
    return;
  }
  RECT area{};
  GetClientRect(window, &area);
  std::printf("[picture %ld x %ld]\n", area.right - area.left,
              area.bottom - area.top);
}

BOOL CALLBACK OnChild(HWND child, LPARAM) {
  PrintText(child);
  PrintPicture(child);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HWND window = FindWindowW(nullptr, argv[1]);
  if (window == nullptr) return 1;
  PrintText(window);
  EnumChildWindows(window, OnChild, 0);
  std::fflush(stdout);
  return 0;
}
