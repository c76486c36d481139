// The Linux desktop shell: GTK's main loop, the main window and the token
// store, for one host configuration. Main thread only.
#ifndef KESTRAN_PLATFORM_LINUX_RUN_APP_H_
#define KESTRAN_PLATFORM_LINUX_RUN_APP_H_

#include "host/host_config.h"

namespace kestran {

// Exit status of a run that ended because its window was closed.
inline constexpr int kExitClosed = 0;
// Exit status of a fatal start-up failure; the reason is on stderr.
inline constexpr int kExitFatal = 101;

// Runs the program until its window is closed and returns the exit status.
// Fatal failures are reported on stderr and give kExitFatal.
int RunApp(const HostConfig& config);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_RUN_APP_H_
