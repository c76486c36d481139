#include "platform/linux/web_view_loader.h"

#include <gmodule.h>

#include <system_error>
#include <utility>

#include "platform/linux/glib_path.h"

namespace kestran {
namespace {

std::string ProgramDir() {
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (program == nullptr) return ".";
  gchar* dir = g_path_get_dirname(program);
  std::string result = dir;
  g_free(dir);
  g_free(program);
  return result;
}

// Where the running program's own module may be.
std::vector<std::string> OwnModulePaths() {
  return WebViewModulePaths(ProgramDir(), KESTRAN_WEBVIEW_INSTALLED_DIR);
}

LoadedWebView Failed(std::string why) {
  return {nullptr, "the web view module could not be loaded: " + why};
}

}  // namespace

std::vector<std::string> WebViewModulePaths(const std::string& program_dir,
                                            const std::string& installed_dir) {
  return {JoinPath(JoinPath(program_dir, installed_dir), kWebViewModuleFile),
          JoinPath(program_dir, kWebViewModuleFile)};
}

LoadedWebView LoadWebViewModule(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) continue;
    // Through GModule, not dlopen: libraries WebKit links (libsoup) call
    // GModule from their initialisers, which run under the dynamic loader's
    // lock, while GTK on the main thread opens its own modules through
    // GModule, taking GModule's lock before the loader's. GModule's lock
    // taken first here keeps one order on both threads; a plain dlopen
    // deadlocked about every other start. Bound now, so that all of the
    // relocation happens on this thread; local, so the module's symbols
    // never stand in for the program's.
    GModule* module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
    if (module == nullptr) return Failed(g_module_error());
    gpointer symbol = nullptr;
    if (!g_module_symbol(module, kWebViewModuleEntry, &symbol) ||
        symbol == nullptr) {
      g_module_close(module);
      return Failed(path + " has no entry " + kWebViewModuleEntry);
    }
    const WebViewModule* entry =
        reinterpret_cast<KestranWebViewModuleEntry>(symbol)();
    if (entry == nullptr || entry->version != kWebViewModuleVersion ||
        entry->add_web_view == nullptr) {
      g_module_close(module);
      return Failed(path + " belongs to another build of the program");
    }
    // Its code runs until the program ends.
    g_module_make_resident(module);
    return {entry, ""};
  }
  std::string tried;
  for (const std::string& path : paths) {
    tried += (tried.empty() ? "" : ", ") + path;
  }
  return Failed("not found (looked for " + tried + ")");
}

WebViewLoader::~WebViewLoader() {
  if (worker_.joinable()) worker_.join();
}

void WebViewLoader::Start() {
  try {
    worker_ = std::thread([this, paths = OwnModulePaths()] {
      loaded_ = LoadWebViewModule(paths);
    });
  } catch (const std::system_error&) {
    // No thread to spare: the load happens in Wait(), on the main thread.
  }
}

const LoadedWebView& WebViewLoader::Wait() {
  if (waited_) return loaded_;
  waited_ = true;
  if (worker_.joinable()) {
    worker_.join();
  } else {
    loaded_ = LoadWebViewModule(OwnModulePaths());
  }
  return loaded_;
}

}  // namespace kestran
