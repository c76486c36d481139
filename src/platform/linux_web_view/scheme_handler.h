// The private scheme: every request the web view makes under the private
// origin is answered here from the embedded asset store, on the main thread.
#ifndef KESTRAN_PLATFORM_LINUX_WEB_VIEW_SCHEME_HANDLER_H_
#define KESTRAN_PLATFORM_LINUX_WEB_VIEW_SCHEME_HANDLER_H_

#include <webkit2/webkit2.h>

#include "host/host_config.h"

namespace kestran {

// Registers the private scheme on `context`, answered from `config`'s asset
// store and policy. `config` must outlive the context.
void RegisterPrivateScheme(WebKitWebContext* context, const HostConfig& config);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_WEB_VIEW_SCHEME_HANDLER_H_
