// Kestran's entry point: build the configuration, then run the window until
// it is closed. Reads no arguments and no environment variables of its own.
#include <cstdio>

#include "platform/linux/config_thread.h"
#include "platform/linux/run_app.h"

int main() {
  kestran::ConfigThreadResult built = kestran::BuildConfigOnThread();
  if (built.thread_failed) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                 built.error.c_str());
    return kestran::kExitFatal;
  }
  if (!built.config) {
    std::fprintf(stderr,
                 "the generated configuration failed during its creation: "
                 "%s\n",
                 built.error.c_str());
    return kestran::kExitFatal;
  }
  return kestran::RunApp(*built.config);
}
