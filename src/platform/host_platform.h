// What start-up needs from a platform back end (src/platform/<os>/): the
// configuration thread, and running the program until its window closes.
// main.cpp includes only this header; CMake links the back end of the
// platform being built. Main thread only.
#ifndef KESTRAN_PLATFORM_HOST_PLATFORM_H_
#define KESTRAN_PLATFORM_HOST_PLATFORM_H_

#include <optional>
#include <string>

#include "host/host_config.h"

namespace kestran {

// Exit status of a run that ended because its window was closed.
inline constexpr int kExitClosed = 0;
// Exit status of a fatal start-up failure; the reason is on stderr.
inline constexpr int kExitFatal = 101;

struct ConfigThreadResult {
  std::optional<HostConfig> config;
  // When config is empty: true if the thread itself could not be started.
  bool thread_failed = false;
  std::string error;
};

// Builds the host configuration with `page` on a thread of its own with an
// 8 MiB stack and waits for it. Nothing else runs meanwhile.
ConfigThreadResult BuildConfigOnThread(const PageSource& page);

// Runs the program until its window is closed and returns the exit status.
// Fatal failures are reported on stderr and give kExitFatal.
int RunApp(const HostConfig& config);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_HOST_PLATFORM_H_
