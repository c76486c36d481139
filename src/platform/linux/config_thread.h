// Start-up's configuration thread. The host configuration is one large record
// (the icon alone is 256 KiB of pixels), so it is built on a thread of its own
// with an 8 MiB stack rather than on the main thread.
#ifndef KESTRAN_PLATFORM_LINUX_CONFIG_THREAD_H_
#define KESTRAN_PLATFORM_LINUX_CONFIG_THREAD_H_

#include <optional>
#include <string>

#include "host/host_config.h"

namespace kestran {

struct ConfigThreadResult {
  std::optional<HostConfig> config;
  // When config is empty: true if the thread itself could not be started.
  bool thread_failed = false;
  std::string error;
};

// Builds the configuration on the configuration thread and waits for it.
// Nothing else runs meanwhile.
ConfigThreadResult BuildConfigOnThread();

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_CONFIG_THREAD_H_
