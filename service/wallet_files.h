// The files of the wallets that the service made: in the wallet folder the
// wallet file named by its id (32 lowercase hex digits) and its ".keys"
// file, and in the log folder its wallet RPC's "wallet-<id>.log" (and the
// log's rotated copies). Other files (the local chain's "funding" wallet,
// the ring database) never match a wallet id.
#ifndef KESTRAN_SERVICE_WALLET_FILES_H_
#define KESTRAN_SERVICE_WALLET_FILES_H_

#include <chrono>
#include <string>
#include <vector>

namespace kestran::service {

// True for a name the service gives its wallets.
bool IsWalletId(const std::string& name);

// The ids of the wallets in `wallet_dir` whose files were last written at
// least `min_age` ago (a wallet just made has no session yet).
std::vector<std::string> StoredWalletIds(const std::string& wallet_dir,
                                         std::chrono::seconds min_age);

// Deletes wallet `id`'s files; false when one of them stays.
bool DeleteWalletFiles(const std::string& wallet_dir,
                       const std::string& log_dir, const std::string& id);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_WALLET_FILES_H_
