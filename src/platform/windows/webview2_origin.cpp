/*
 * Decides whether an address belongs to the private origin and builds such addresses from relative
 * paths.
 */
#include "platform/windows/webview2_origin.h"

namespace kestran::webview2 {

bool IsUnderPrivateOrigin(std::string_view uri) {
  const std::string_view origin = kPrivateOrigin;
  if (uri.substr(0, origin.size()) != origin) return false;
  if (uri.size() == origin.size()) return true;
  const char next = uri[origin.size()];
  // The host name must end here; a bare prefix match would accept kestran.localhost.example.
  return next == '/' || next == '?' || next == '#';
}

std::string PrivateUrl(std::string_view relative) {
  while (!relative.empty() && relative.front() == '/')
    relative.remove_prefix(1);
  return std::string(kPrivateOrigin) + "/" + std::string(relative);
}

}  // namespace kestran::webview2
