#include "platform/windows/single_instance.h"

#include "platform/windows/instance_names.h"
#include "platform/windows/link_hand_over.h"

namespace kestran::win {
namespace {

// How often a waiting start looks again for the running copy's window.
constexpr DWORD kPollMs = 100;
// How long the running copy's window may take to answer.
constexpr UINT kAnswerMs = 2000;

HANDLE g_lock = nullptr;  // owned by the main thread while held

bool Took(DWORD wait) {
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

// Hands `link` (if any) to the running copy's window, if there is one, and
// asks it to come forward; true when it did (a window that is ending
// declines both).
bool AskToComeForward(const std::string& identifier,
                      const std::optional<std::string>& link) {
  HWND window = FindWindowW(MainWindowClassName(identifier).c_str(), nullptr);
  if (window == nullptr) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // This process was just started by the user and may take the foreground;
  // it passes that right on to the running copy, which raises its window.
  AllowSetForegroundWindow(process);
  if (link && !SendLink(window, *link, kAnswerMs)) return false;
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(window, BringForwardMessage(identifier), 0, 0,
                             SMTO_ABORTIFHUNG, kAnswerMs, &answer) != 0 &&
         static_cast<LRESULT>(answer) == kBroughtForward;
}

}  // namespace

InstanceClaim ClaimOrHandOver(const std::string& identifier, DWORD bound_ms,
                              const std::optional<std::string>& link) {
  // Owned, not merely created: a copy that ends, however it ends, leaves the
  // mutex to the next waiter (as abandoned when it ended without releasing).
  g_lock = CreateMutexW(nullptr, TRUE, InstanceLockName(identifier).c_str());
  if (g_lock == nullptr) return InstanceClaim::kFirst;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return InstanceClaim::kFirst;
  const ULONGLONG deadline = GetTickCount64() + bound_ms;
  InstanceClaim claim = InstanceClaim::kNoAnswer;
  for (;;) {
    if (Took(WaitForSingleObject(g_lock, 0))) return InstanceClaim::kFirst;
    if (AskToComeForward(identifier, link)) {
      claim = InstanceClaim::kHandedOver;
      break;
    }
    if (GetTickCount64() >= deadline) break;
    // The running copy may be ending: its lock comes free when it has.
    if (Took(WaitForSingleObject(g_lock, kPollMs)))
      return InstanceClaim::kFirst;
  }
  CloseHandle(g_lock);
  g_lock = nullptr;
  return claim;
}

void ReleaseInstanceLock() {
  if (g_lock == nullptr) return;
  ReleaseMutex(g_lock);
  CloseHandle(g_lock);
  g_lock = nullptr;
}

}  // namespace kestran::win
