// Loads the web-view module (web_view_module.h) on a worker thread while the
// main thread registers the application and shows the window.
//
// The module runs with the program's rights, so it is taken from one folder
// only, the one the build or the package put it in, and only when nobody but
// root or the running user can have changed it.
#ifndef KESTRAN_PLATFORM_LINUX_WEB_VIEW_LOADER_H_
#define KESTRAN_PLATFORM_LINUX_WEB_VIEW_LOADER_H_

#include <string>
#include <thread>

#include "platform/linux_web_view/web_view_module.h"

namespace kestran {

struct LoadedWebView {
  const WebViewModule* module = nullptr;  // null when it could not be loaded
  std::string error;                      // why, when module is null
};

// The folder a program's module belongs in, or why there is none.
struct ModuleFolder {
  std::string path;   // absolute; empty on failure
  std::string error;  // set when path is empty
};

// The running program's own path, from /proc/self/exe; empty when it cannot
// be read.
std::string OwnProgramPath();

// The one folder the module of the program at `program` (an absolute path,
// empty when unknown) may come from: `installed_folder` for the program
// installed as `installed_program`, the program's own folder for any other
// (a build tree). Never a folder relative to another, nor the current one.
ModuleFolder WebViewModuleFolder(const std::string& program,
                                 const std::string& installed_program,
                                 const std::string& installed_folder);

// Why `path` (a file, or with `folder` a folder) may not be trusted with
// the program's rights, or empty when it may: it is not what it should be
// (a symbolic link counts as neither), or another user than root and the
// running one owns it or, through its group or everyone, may write it.
std::string UntrustedPath(const std::string& path, bool folder);

// Loads the module in `folder` when the folder and the file are trusted and
// it comes from this very build (`build`, kWebViewBuild in the program). The
// module stays loaded for the rest of the run.
LoadedWebView LoadWebViewModule(const std::string& folder,
                                const char* build = kWebViewBuild);

class WebViewLoader {
 public:
  WebViewLoader() = default;
  WebViewLoader(const WebViewLoader&) = delete;
  WebViewLoader& operator=(const WebViewLoader&) = delete;
  ~WebViewLoader();  // waits for a load still under way

  // Starts loading the module from `folder`. Call it once, after the
  // environment is set up (the libraries' initialisers run on the worker
  // and may read it) and after GTK's start: until the load is done, the
  // dynamic loader's lock holds up any other thread that opens a module or
  // starts a thread, and GTK's start does both.
  void Start(std::string folder);
  // The result of the load; the first call waits for the worker. Main
  // thread only.
  const LoadedWebView& Wait();

 private:
  std::thread worker_;
  std::string folder_;
  bool waited_ = false;
  LoadedWebView loaded_;
};

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_WEB_VIEW_LOADER_H_
