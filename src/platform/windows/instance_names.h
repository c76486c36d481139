// The names by which the copies of the program in one logon session find
// each other, all derived from the identifier (e.g. "app.kestran.wallet"),
// so that two programs built with different identifiers never meet. The
// single-instance claim (single_instance.h) looks for them and the main
// window (main_window.h) answers to them. They are wire names: the
// installer opens the lock by its name, and copies of other versions find
// each other by the same names, so none of them changes lightly.
#ifndef KESTRAN_PLATFORM_WINDOWS_INSTANCE_NAMES_H_
#define KESTRAN_PLATFORM_WINDOWS_INSTANCE_NAMES_H_

#include <windows.h>

#include <string>

namespace kestran::win {

// The instance lock's name: a mutex in this logon session's namespace,
// "Local\<identifier>.instance".
std::wstring InstanceLockName(const std::string& identifier);

// The main window's class name, by which a second start finds the first
// copy's window: "<identifier>.main-window".
std::wstring MainWindowClassName(const std::string& identifier);

// The registered message, "<identifier>.bring-forward", that asks the main
// window to come forward. The window answers kBroughtForward unless it is
// ending.
UINT BringForwardMessage(const std::string& identifier);
inline constexpr LRESULT kBroughtForward = 0x4B57;

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_INSTANCE_NAMES_H_
