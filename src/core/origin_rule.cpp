#include "origin_rule.h"

namespace kestran {

bool IsUnderOrigin(std::string_view origin, std::string_view uri) {
  if (origin.empty() || uri.substr(0, origin.size()) != origin) return false;
  if (uri.size() == origin.size()) return true;
  // Anything else after the host name would make it another host, port or
  // user part, and so another origin.
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string UrlUnderOrigin(std::string_view origin, std::string_view relative) {
  while (!relative.empty() && relative.front() == '/')
    relative.remove_prefix(1);
  std::string url(origin);
  url += '/';
  url += relative;
  return url;
}

}  // namespace kestran
