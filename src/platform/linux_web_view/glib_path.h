// A file path joined by GLib, as a std::string.
#ifndef KESTRAN_PLATFORM_LINUX_WEB_VIEW_GLIB_PATH_H_
#define KESTRAN_PLATFORM_LINUX_WEB_VIEW_GLIB_PATH_H_

#include <glib.h>

#include <string>

namespace kestran {

inline std::string JoinPath(const std::string& dir, const std::string& name) {
  gchar* path = g_build_filename(dir.c_str(), name.c_str(), nullptr);
  std::string joined = path;
  g_free(path);
  return joined;
}

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_WEB_VIEW_GLIB_PATH_H_
