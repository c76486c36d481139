// Finding the store entry that answers a lookup path, with the entry document
// as the answer to everything the store does not have. Thread-safe.
#ifndef KESTRAN_CORE_ASSET_LOOKUP_H_
#define KESTRAN_CORE_ASSET_LOOKUP_H_

#include <string>
#include <string_view>
#include <variant>

#include "asset_store.h"

namespace kestran {

// The key of the entry document, which answers every unknown path so that the
// page can route by address itself.
inline constexpr std::string_view kEntryDocumentKey = "/index.html";

struct FoundAsset {
  std::string served_key;  // the key that hit, e.g. "/index.html"
  std::string_view bytes;  // decompressed content, owned by the store
};

struct AssetNotFound {
  std::string message;  // "asset not found: {path}"
};

// Tries the key of `path`, of `path`.html, of `path`/index.html and then the
// entry document; only an exact key hits, and a damaged entry counts as a
// miss. Fails only when even the entry document cannot be read. The bytes
// found stay valid as long as the store.
std::variant<FoundAsset, AssetNotFound> LookupAsset(const AssetStore& store,
                                                    std::string_view path);

}  // namespace kestran

#endif  // KESTRAN_CORE_ASSET_LOOKUP_H_
