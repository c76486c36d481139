#include "platform/windows/instance_names.h"

#include "platform/windows/win_text.h"

namespace kestran::win {

std::wstring InstanceLockName(const std::string& identifier) {
  // "Local\" is the namespace of this logon session: another user, or the
  // same user in another session, has a slot of their own.
  return L"Local\\" + Widen(identifier) + L".instance";
}

std::wstring MainWindowClassName(const std::string& identifier) {
  return Widen(identifier) + L".main-window";
}

UINT BringForwardMessage(const std::string& identifier) {
  // The same name gives the same number in every process of the session.
  return RegisterWindowMessageW(
      (Widen(identifier) + L".bring-forward").c_str());
}

}  // namespace kestran::win
