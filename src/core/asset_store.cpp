#include "asset_store.h"

#include <utility>

#include "brotli_decode.h"

namespace kestran {

AssetStore::AssetStore(
    std::map<std::string, std::string, std::less<>> entries,
    std::vector<std::string> script_hashes,
    std::map<std::string, std::vector<HashSource>, std::less<>> extra_hashes)
    : entries_(std::move(entries)),
      script_hashes_(std::move(script_hashes)),
      extra_hashes_(std::move(extra_hashes)) {}

std::optional<std::string> AssetStore::Read(std::string_view key) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return BrotliDecompress(it->second);
}

const std::vector<HashSource>& AssetStore::ExtraHashes(
    std::string_view key) const {
  static const std::vector<HashSource> kNone;
  const auto it = extra_hashes_.find(key);
  return it == extra_hashes_.end() ? kNone : it->second;
}

}  // namespace kestran
