#include "platform/host_platform.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "platform/linux/engine_environment.h"
#include "platform/linux/main_window.h"
#include "platform/linux/secret_token_store.h"

namespace kestran {

int RunApp(const HostConfig& config) {
  PrepareEngineEnvironment();
  // Without a display there is no application to run at all.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr,
                 "error while running application: cannot open the display "
                 "(is DISPLAY or WAYLAND_DISPLAY set?)\n");
    return kExitFatal;
  }
  static SecretTokenStore store;  // lives as long as the window may call it
  const std::string error = OpenMainWindow(config, store);
  if (!error.empty()) {
    std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
    return kExitFatal;
  }
  gtk_main();
  return kExitClosed;
}

}  // namespace kestran
