#include "asset_store.h"

#include <utility>

#include "brotli_decode.h"

namespace kestran {
namespace {

// Stands for "this stream does not decode", so that a damaged entry is not
// decoded again on every request. Never freed, never dereferenced as bytes.
const std::string* DamagedMarker() {
  static const std::string marker;
  return &marker;
}

}  // namespace

AssetStore::AssetStore(
    std::map<std::string, std::string, std::less<>> entries,
    std::vector<std::string> script_hashes,
    std::map<std::string, std::vector<HashSource>, std::less<>> extra_hashes)
    : script_hashes_(std::move(script_hashes)),
      extra_hashes_(std::move(extra_hashes)) {
  for (auto& [key, compressed] : entries) {
    auto entry = std::make_unique<Entry>();
    entry->compressed = std::move(compressed);
    entries_.emplace(key, std::move(entry));
  }
}

AssetStore::Entry::~Entry() {
  const std::string* bytes = decoded.load();
  if (bytes != DamagedMarker()) delete bytes;
}

std::optional<std::string_view> AssetStore::View(std::string_view key) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  const Entry& entry = *it->second;

  const std::string* decoded = entry.decoded.load(std::memory_order_acquire);
  if (decoded == nullptr) {
    // First read of this entry. Two threads may both decode it; the first to
    // publish wins and the other drops its copy, which costs one extra decode
    // at most and never a lock.
    std::optional<std::string> bytes = BrotliDecompress(entry.compressed);
    const std::string* mine =
        bytes ? new std::string(std::move(*bytes)) : DamagedMarker();
    if (entry.decoded.compare_exchange_strong(decoded, mine,
                                              std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
      decoded = mine;
    } else if (mine != DamagedMarker()) {
      delete mine;
    }
  }
  if (decoded == DamagedMarker()) return std::nullopt;
  return std::string_view(*decoded);
}

std::optional<std::string> AssetStore::Read(std::string_view key) const {
  if (const auto bytes = View(key)) return std::string(*bytes);
  return std::nullopt;
}

std::optional<size_t> AssetStore::CompressedSize(std::string_view key) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second->compressed.size();
}

std::vector<std::string> AssetStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) keys.push_back(key);
  return keys;
}

const std::vector<HashSource>& AssetStore::ExtraHashes(
    std::string_view key) const {
  static const std::vector<HashSource> kNone;
  const auto it = extra_hashes_.find(key);
  return it == extra_hashes_.end() ? kNone : it->second;
}

}  // namespace kestran
