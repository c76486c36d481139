// Small asset stores for unit tests, compressed and hashed the way the packer
// does it. Test-only (target kestran_fixture_store).
#ifndef KESTRAN_PACK_FIXTURE_STORE_H_
#define KESTRAN_PACK_FIXTURE_STORE_H_

#include <map>
#include <string>
#include <vector>

#include "core/asset_store.h"

namespace kestran::testing {

// A store whose entries are `files` (key -> plain bytes), compressed, with a
// script hash for every key ending ".js" and, for the keys in `damaged`, a
// stream that no longer decodes.
AssetStore MakeFixtureStore(const std::map<std::string, std::string>& files,
                            const std::vector<std::string>& damaged = {});

// Base64 SHA-256 of `bytes`, as a hash source "'sha256-...'".
std::string HashSourceOf(const std::string& bytes);

}  // namespace kestran::testing

#endif  // KESTRAN_PACK_FIXTURE_STORE_H_
