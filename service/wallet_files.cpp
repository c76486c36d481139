#include "service/wallet_files.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace kestran::service {
namespace fs = std::filesystem;

bool IsWalletId(const std::string& name) {
  return name.size() == 32 &&
         name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::vector<std::string> StoredWalletIds(const std::string& wallet_dir,
                                         std::chrono::seconds min_age) {
  std::set<std::string> ids;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(wallet_dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    if (IsWalletId(name)) ids.insert(name);
  }
  // A young wallet file or keys file keeps the wallet.
  std::vector<std::string> old;
  for (const std::string& id : ids) {
    bool young = false;
    for (const char* suffix : {"", ".keys"}) {
      std::error_code time_ec;
      const auto written =
          fs::last_write_time(fs::path(wallet_dir) / (id + suffix), time_ec);
      young = young || (!time_ec && now - written < min_age);
    }
    if (!young) old.push_back(id);
  }
  return old;
}

bool DeleteWalletFiles(const std::string& wallet_dir,
                       const std::string& log_dir, const std::string& id) {
  if (!IsWalletId(id)) return false;
  bool all = true;
  const auto remove_matching = [&](const std::string& dir,
                                   const std::string& prefix) {
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name == prefix || name.rfind(prefix + ".", 0) == 0 ||
          name.rfind(prefix + "-", 0) == 0) {
        doomed.push_back(it->path());
      }
    }
    for (const fs::path& path : doomed) {
      std::error_code remove_ec;
      fs::remove(path, remove_ec);
      all = all && !remove_ec;
    }
  };
  remove_matching(wallet_dir, id);
  remove_matching(log_dir, "wallet-" + id + ".log");
  return all;
}

}  // namespace kestran::service
