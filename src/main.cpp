// Kestran's entry point: build the configuration, then run the window until
// it is closed. Reads no arguments and no environment variables of its own.
#include <cstdio>
#include <exception>

#include "core/embedded_assets.h"
#include "platform/host_platform.h"

int main() {
  // The page this build packed (target kestran_assets).
  kestran::ConfigThreadResult built = kestran::BuildConfigOnThread(
      {&kestran::EmbeddedAssetStore, &kestran::ConfiguredPolicy});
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
  try {
    return kestran::RunApp(*built.config);
  } catch (const std::exception& e) {
    // Only setting the window up allocates enough to fail this way.
    std::fprintf(stderr, "Failed to setup app: %s\n", e.what());
    return kestran::kExitFatal;
  }
}
