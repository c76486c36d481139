#include "request_path.h"

#include "text_decoding.h"

namespace kestran {

std::string RequestPath(std::string_view origin, std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));

  std::string_view path;
  if (url.substr(0, origin.size()) == origin) path = url.substr(origin.size());
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);

  std::string decoded = ToValidUtf8(PercentDecode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string AssetKey(std::string_view path) {
  std::string key = "/";
  key.append(path);
  return key;
}

}  // namespace kestran
