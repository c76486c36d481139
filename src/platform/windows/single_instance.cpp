#include "platform/windows/single_instance.h"

#include "platform/windows/main_window.h"
#include "platform/windows/win_text.h"

namespace kestran::win {

bool ClaimSingleInstance(const std::string& identifier) {
  // "Local\" is the namespace of this logon session: another user, or the
  // same user in another session, has a slot of their own.
  const std::wstring name = L"Local\\" + Widen(identifier) + L".instance";
  // Never closed: the claim lasts as long as the process.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return true;
  return GetLastError() != ERROR_ALREADY_EXISTS;
}

UINT BringForwardMessage() {
  static const UINT message =
      RegisterWindowMessageW(L"app.kestran.wallet.bring-forward");
  return message;
}

void BringFirstInstanceForward(DWORD bound_ms) {
  const ULONGLONG deadline = GetTickCount64() + bound_ms;
  for (;;) {
    HWND window = FindWindowW(kMainWindowClass, nullptr);
    if (window != nullptr) {
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      // This process was just started by the user and may take the
      // foreground; it passes that right on to the first copy, which
      // raises its own window.
      AllowSetForegroundWindow(process);
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(window, BringForwardMessage(), 0, 0, SMTO_ABORTIFHUNG,
                          2000, &ignored);
      return;
    }
    if (GetTickCount64() >= deadline) return;
    Sleep(100);
  }
}

}  // namespace kestran::win
