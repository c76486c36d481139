// Adjustments to the web engine's start that depend on the machine. Must run
// before GTK and WebKit start, on the main thread.
#ifndef KESTRAN_PLATFORM_LINUX_ENGINE_ENVIRONMENT_H_
#define KESTRAN_PLATFORM_LINUX_ENGINE_ENVIRONMENT_H_

namespace kestran {

void PrepareEngineEnvironment();

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_ENGINE_ENVIRONMENT_H_
