// The main window: a GtkWindow filled by the web view that shows the page
// from the private origin. Main thread only.
#ifndef KESTRAN_PLATFORM_LINUX_MAIN_WINDOW_H_
#define KESTRAN_PLATFORM_LINUX_MAIN_WINDOW_H_

#include <string>

#include "host/host_config.h"
#include "host/token_store.h"

namespace kestran {

// Creates and shows the window described by `config`'s "main" settings and
// starts loading the page. Destroying the window quits the GTK main loop.
// Returns an empty text on success, otherwise what went wrong. `config` and
// `store` must outlive the window.
std::string OpenMainWindow(const HostConfig& config, TokenStore& store);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_MAIN_WINDOW_H_
