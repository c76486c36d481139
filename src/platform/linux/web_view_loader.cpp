#include "platform/linux/web_view_loader.h"

#include <gmodule.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/linux_web_view/glib_path.h"

namespace kestran {
namespace {

LoadedWebView Failed(std::string why) {
  return {nullptr, "the web view module could not be loaded: " + why};
}

// An absolute path without "." or ".." parts, which could lead out of the
// folder it names.
bool IsPlainAbsolute(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string DirName(const std::string& path) {
  gchar* dir = g_path_get_dirname(path.c_str());
  std::string result = dir;
  g_free(dir);
  return result;
}

}  // namespace

std::string OwnProgramPath() {
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (program == nullptr) return "";
  std::string path = program;
  g_free(program);
  return path;
}

ModuleFolder WebViewModuleFolder(const std::string& program,
                                 const std::string& installed_program,
                                 const std::string& installed_folder) {
  if (!IsPlainAbsolute(program)) {
    return {"",
            "the program's own path cannot be known, so neither can the "
            "folder of its web view module"};
  }
  if (program == installed_program) return {installed_folder, ""};
  return {DirName(program), ""};
}

std::string UntrustedPath(const std::string& path, bool folder) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    return path + ": " + std::strerror(errno);
  }
  if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
    return path + " is not a " + (folder ? "folder" : "regular file");
  }
  if (info.st_uid != 0 && info.st_uid != geteuid()) {
    return path + " belongs to another user (uid " +
           std::to_string(info.st_uid) + ")";
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return path + " is writable by other users";
  }
  return "";
}

LoadedWebView LoadWebViewModule(const std::string& folder, const char* build) {
  if (!IsPlainAbsolute(folder)) {
    return Failed("its folder is not an absolute path: " + folder);
  }
  const std::string path = JoinPath(folder, kWebViewModuleFile);
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    return Failed("not found (looked for " + path + ")");
  }
  // Only root and the running user can replace a file in a folder that
  // passes, so the file checked is the file loaded.
  for (const auto& [checked, is_folder] :
       {std::pair{folder, true}, std::pair{path, false}}) {
    const std::string why = UntrustedPath(checked, is_folder);
    if (!why.empty()) return Failed(why);
  }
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
  // The build comes first in every build's record, so it can be read
  // whatever the rest of the record looks like in the other build.
  if (entry == nullptr || entry->build == nullptr ||
      std::strcmp(entry->build, build) != 0 || entry->add_web_view == nullptr ||
      entry->announce_link == nullptr) {
    g_module_close(module);
    return Failed(path + " belongs to another build of the program");
  }
  // Its code runs until the program ends.
  g_module_make_resident(module);
  return {entry, ""};
}

WebViewLoader::~WebViewLoader() {
  if (worker_.joinable()) worker_.join();
}

void WebViewLoader::Start(std::string folder) {
  folder_ = std::move(folder);
  try {
    worker_ = std::thread([this] { loaded_ = LoadWebViewModule(folder_); });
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
    loaded_ = LoadWebViewModule(folder_);
  }
  return loaded_;
}

}  // namespace kestran
