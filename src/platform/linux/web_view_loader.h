// Loads the web-view module (web_view_module.h) on a worker thread while the
// main thread registers the application and shows the window.
#ifndef KESTRAN_PLATFORM_LINUX_WEB_VIEW_LOADER_H_
#define KESTRAN_PLATFORM_LINUX_WEB_VIEW_LOADER_H_

#include <string>
#include <thread>
#include <vector>

#include "platform/linux/web_view_module.h"

namespace kestran {

struct LoadedWebView {
  const WebViewModule* module = nullptr;  // null when it could not be loaded
  std::string error;                      // why, when module is null
};

// Where the module may be, in order: the program's private library folder
// as installed (`installed_dir`, relative to the program's folder), then the
// program's own folder, as in a build tree.
std::vector<std::string> WebViewModulePaths(const std::string& program_dir,
                                            const std::string& installed_dir);

// Loads the first of `paths` that exists. The module stays loaded for the
// rest of the run.
LoadedWebView LoadWebViewModule(const std::vector<std::string>& paths);

class WebViewLoader {
 public:
  WebViewLoader() = default;
  WebViewLoader(const WebViewLoader&) = delete;
  WebViewLoader& operator=(const WebViewLoader&) = delete;
  ~WebViewLoader();  // waits for a load still under way

  // Starts loading the module that belongs to the running program. Call it
  // once, after the environment is set up (the libraries' initialisers run
  // on the worker and may read it) and after GTK's start: until the load is
  // done, the dynamic loader's lock holds up any other thread that opens a
  // module or starts a thread, and GTK's start does both.
  void Start();
  // The result of the load; the first call waits for the worker. Main
  // thread only.
  const LoadedWebView& Wait();

 private:
  std::thread worker_;
  bool waited_ = false;
  LoadedWebView loaded_;
};

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_WEB_VIEW_LOADER_H_
