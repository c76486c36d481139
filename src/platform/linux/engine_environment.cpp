#include "platform/linux/engine_environment.h"

#include <glib.h>

namespace kestran {

void PrepareEngineEnvironment() {
  // WebKit's DMA-BUF renderer needs a DRM device. On X servers without one
  // (Xvfb, VNC and remote-desktop servers, many virtual machines) it leaves
  // the window blank instead of falling back, so the shared-memory renderer
  // is asked for up front. A value the user set is left alone.
  if (!g_file_test("/dev/dri", G_FILE_TEST_IS_DIR)) {
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  }
}

}  // namespace kestran
