// The processes this process has started and that still run: on Linux these
// are the web engine's helpers (its network process, which writes the page's
// local storage, and its web processes). Main thread only.
#ifndef KESTRAN_PLATFORM_LINUX_CHILD_PROCESSES_H_
#define KESTRAN_PLATFORM_LINUX_CHILD_PROCESSES_H_

#include <sys/types.h>

#include <functional>
#include <vector>

namespace kestran {

// The ids of this process's running children.
std::vector<pid_t> RunningChildren();

// Calls `done` once, from the main loop, when every process in `pids` has
// ended, or after `limit_seconds` when one has not. A process that is
// already gone counts as ended.
void WhenProcessesEnd(const std::vector<pid_t>& pids, unsigned limit_seconds,
                      std::function<void()> done);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_CHILD_PROCESSES_H_
