// The C++ source of the embedded asset store, as the packer writes it.
// Pure function, thread-safe.
#ifndef KESTRAN_PACK_STORE_SOURCE_H_
#define KESTRAN_PACK_STORE_SOURCE_H_

#include <string>
#include <vector>

namespace kestran {

struct PackedFile {
  std::string key;         // "/app.js"
  std::string compressed;  // one brotli stream
};

// Source defining EmbeddedAssetStore() and ConfiguredPolicy() of
// src/core/embedded_assets.h. Every HTML key gets an empty list of extra
// hash sources: the page's documents have no inline blocks of their own.
std::string StoreSource(const std::vector<PackedFile>& files,
                        const std::vector<std::string>& script_hashes,
                        const std::string& policy);

}  // namespace kestran

#endif  // KESTRAN_PACK_STORE_SOURCE_H_
