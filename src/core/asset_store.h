// The page's files, compressed at build time, and the hash data that the
// content security policy of each served document is completed with.
//
// An AssetStore is immutable once built; every member is const, so any number
// of threads may read one store at the same time without a lock. Reads never
// cache: each one decompresses its entry anew into a fresh buffer.
#ifndef KESTRAN_CORE_ASSET_STORE_H_
#define KESTRAN_CORE_ASSET_STORE_H_

#include <map>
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

  // The decompressed bytes of the entry with exactly this key. Returns nothing
  // when there is no such entry or its stream is damaged, so that a broken
  // entry behaves like a missing one.
  std::optional<std::string> Read(std::string_view key) const;

  // Hash sources every document's policy carries (one per script file).
  const std::vector<std::string>& ScriptHashes() const {
    return script_hashes_;
  }
  // The document's own extra hash sources; empty for an unknown key.
  const std::vector<HashSource>& ExtraHashes(std::string_view key) const;

 private:
  std::map<std::string, std::string, std::less<>> entries_;
  std::vector<std::string> script_hashes_;
  std::map<std::string, std::vector<HashSource>, std::less<>> extra_hashes_;
};

}  // namespace kestran

#endif  // KESTRAN_CORE_ASSET_STORE_H_
