#include "pack/fixture_store.h"

#include <algorithm>

#include "pack/pack_digest.h"

namespace kestran::testing {

AssetStore MakeFixtureStore(const std::map<std::string, std::string>& files,
                            const std::vector<std::string>& damaged) {
  std::map<std::string, std::string, std::less<>> entries;
  std::vector<std::string> script_hashes;
  std::map<std::string, std::vector<HashSource>, std::less<>> extra;
  for (const auto& [key, bytes] : files) {
    std::string compressed = BrotliCompress(bytes).value();
    if (std::find(damaged.begin(), damaged.end(), key) != damaged.end()) {
      // Cutting the stream short is the damage a broken build would leave.
      compressed.resize(compressed.size() / 2);
    }
    entries.emplace(key, std::move(compressed));
    if (key.size() > 3 && key.compare(key.size() - 3, 3, ".js") == 0) {
      script_hashes.push_back(Sha256HashSource(bytes));
    }
  }
  return AssetStore(std::move(entries), std::move(script_hashes),
                    std::move(extra));
}

std::string HashSourceOf(const std::string& bytes) {
  return Sha256HashSource(bytes);
}

}  // namespace kestran::testing
