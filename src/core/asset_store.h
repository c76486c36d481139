// The page's files, compressed at build time, and the hash data that the
// content security policy of each served document is completed with.
//
// An AssetStore never changes what it answers once built. Each entry is
// decompressed on its first read and its bytes are kept for the life of the
// store, so later reads cost no decoding. Any number of threads may read one
// store at the same time: the kept bytes are published with an atomic
// compare-and-swap, so no lock is taken and no read ever waits.
#ifndef KESTRAN_CORE_ASSET_STORE_H_
#define KESTRAN_CORE_ASSET_STORE_H_

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestran {

// One "'sha256-...'" source, tagged with the directive it belongs to.
struct HashSource {
  enum class Kind { kScript, kStyle };
  Kind kind;
  std::string source;
};

class AssetStore {
 public:
  // `entries` maps "/"-rooted keys ("/index.html") to one brotli stream each.
  // `script_hashes` apply to every document; `extra_hashes` are per HTML key.
  AssetStore(
      std::map<std::string, std::string, std::less<>> entries,
      std::vector<std::string> script_hashes,
      std::map<std::string, std::vector<HashSource>, std::less<>> extra_hashes);

  // The decompressed bytes of the entry with exactly this key, valid as long
  // as the store. Returns nothing when there is no such entry or its stream
  // is damaged, so that a broken entry behaves like a missing one.
  std::optional<std::string_view> View(std::string_view key) const;

  // A copy of what View() returns.
  std::optional<std::string> Read(std::string_view key) const;

  // The size of the entry's brotli stream, or nothing for an unknown key.
  std::optional<size_t> CompressedSize(std::string_view key) const;

  // Every key, in byte order. For tools and tests that go through the whole
  // page; answering a request looks keys up and never lists them.
  std::vector<std::string> Keys() const;

  // Hash sources every document's policy carries (one per script file).
  const std::vector<std::string>& ScriptHashes() const {
    return script_hashes_;
  }
  // The document's own extra hash sources; empty for an unknown key.
  const std::vector<HashSource>& ExtraHashes(std::string_view key) const;

 private:
  struct Entry {
    ~Entry();  // frees the decoded bytes
    std::string compressed;
    // Null until the first read; then the decoded bytes, or the store's
    // marker for a damaged stream. Owned by the entry once set.
    mutable std::atomic<const std::string*> decoded{nullptr};
  };

  std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries_;
  std::vector<std::string> script_hashes_;
  std::map<std::string, std::vector<HashSource>, std::less<>> extra_hashes_;
};

}  // namespace kestran

#endif  // KESTRAN_CORE_ASSET_STORE_H_
