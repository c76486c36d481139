// One running copy per user session. Two windows on the same token slot
// would undo each other: Lock or a new wallet in one silently ends the
// session the other shows. So a second start hands over to the first: it
// asks the first copy's window to come forward and ends with status 0. A
// first copy that is ending (its window gone, its lock held while the
// browser process writes the profile) is waited for, and the second start
// then runs as the first: a start is never lost. Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_SINGLE_INSTANCE_H_
#define KESTRAN_PLATFORM_WINDOWS_SINGLE_INSTANCE_H_

#include <windows.h>

#include <optional>
#include <string>

namespace kestran::win {

enum class InstanceClaim {
  kFirst,       // this process holds the lock; it runs the program
  kHandedOver,  // the running copy took the start over; end with status 0
  kNoAnswer,    // a copy holds the lock but neither answered nor ended
};

// Takes the session's instance lock for `identifier`, or hands the start
// over to the copy that holds it (instance_names.h has the names). Waits at
// most `bound_ms` for a copy that is starting (no window yet) or ending (window
// gone) to answer or to end. A lock that cannot be made at all counts as taken
// (the program runs rather than refuse to start). A `link` this start was
// given goes to the running copy before its window is asked to come forward;
// a copy that is ending declines it with the rest, so the link is not lost.
InstanceClaim ClaimOrHandOver(const std::string& identifier, DWORD bound_ms,
                              const std::optional<std::string>& link);

// Gives the lock up once the program has finished with its data folder, so
// that a start waiting for it can run at once.
void ReleaseInstanceLock();

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_SINGLE_INSTANCE_H_
