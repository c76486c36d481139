// One running copy per user session. Two windows on the same token slot
// would undo each other: Lock or a new wallet in one silently ends the
// session the other shows. So a second start hands over to the first: it
// brings the first copy's window forward and ends with status 0.
// Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_SINGLE_INSTANCE_H_
#define KESTRAN_PLATFORM_WINDOWS_SINGLE_INSTANCE_H_

#include <windows.h>

#include <string>

namespace kestran::win {

// Claims the session's one instance slot for `identifier`. True for the
// first copy, which keeps the claim until the process ends; false when
// another copy holds it. A claim that cannot be made at all counts as the
// first (the program runs rather than refuse to start).
bool ClaimSingleInstance(const std::string& identifier);

// Asks the first copy to bring its main window forward (restoring it when
// minimized). Waits at most `bound_ms` for its window to exist, as the
// first copy may itself still be starting.
void BringFirstInstanceForward(DWORD bound_ms);

// The registered message that asks the main window to come forward.
UINT BringForwardMessage();

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_SINGLE_INSTANCE_H_
