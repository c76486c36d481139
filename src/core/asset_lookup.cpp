#include "asset_lookup.h"

#include <array>

#include "request_path.h"

namespace kestran {

std::variant<FoundAsset, AssetNotFound> LookupAsset(const AssetStore& store,
                                                    std::string_view path) {
  const std::string p(path);
  const std::array<std::string, 4> keys = {AssetKey(p), AssetKey(p + ".html"),
                                           AssetKey(p + "/index.html"),
                                           std::string(kEntryDocumentKey)};
  for (const std::string& key : keys) {
    if (const auto bytes = store.View(key)) return FoundAsset{key, *bytes};
  }
  return AssetNotFound{"asset not found: " + p};
}

}  // namespace kestran
