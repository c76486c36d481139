#include "platform/linux/private_origin.h"

namespace kestran {

bool IsUnderPrivateOrigin(std::string_view uri) {
  const std::string_view origin = kPrivateOrigin;
  if (uri.substr(0, origin.size()) != origin) return false;
  // "kestran://localhost.evil" or "kestran://localhost:1" are other origins.
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

std::string PrivateUrl(std::string_view relative) {
  std::string url = kPrivateOrigin;
  url += '/';
  url += relative;
  return url;
}

}  // namespace kestran
