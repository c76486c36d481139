#include "service/wallet_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "service/test_dir.h"

namespace kestran::service {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "0123456789abcdef0123456789abcdef";
const std::string kYoung = "fedcba9876543210fedcba9876543210";

void Touch(const std::string& path, std::chrono::hours age) {
  std::ofstream(path) << "x";
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

TEST(WalletFilesTest, OnlyOldWalletsOfTheServiceAreFoundAndDeleted) {
  TestDir dir;
  const std::string wallets = dir.File("wallets");
  const std::string logs = dir.File("logs");
  fs::create_directories(wallets);
  fs::create_directories(logs);
  const std::chrono::hours day(24);
  const struct {
    std::string path;
    bool deleted;
  } rows[] = {
      {wallets + "/" + kOld, true},
      {wallets + "/" + kOld + ".keys", true},
      {logs + "/wallet-" + kOld + ".log", true},
      {logs + "/wallet-" + kOld + ".log-2026-01-01-00-00-00", true},
      {wallets + "/funding", false},  // the local chain's own wallet
      {wallets + "/funding.keys", false},
      {logs + "/wallet-funding.log", false},
      {wallets + "/" + kOld.substr(1), false},  // not a wallet id
      {wallets + "/" + kYoung + ".keys", false},
  };
  for (const auto& row : rows) Touch(row.path, day);
  Touch(wallets + "/" + kYoung, std::chrono::hours(0));  // made just now

  EXPECT_EQ(StoredWalletIds(wallets, std::chrono::hours(1)),
            std::vector<std::string>{kOld});
  EXPECT_TRUE(DeleteWalletFiles(wallets, logs, kOld));
  for (const auto& row : rows)
    EXPECT_EQ(fs::exists(row.path), !row.deleted) << row.path;
  EXPECT_FALSE(DeleteWalletFiles(wallets, logs, "funding"));
  EXPECT_TRUE(fs::exists(wallets + "/funding"));
}

}  // namespace
}  // namespace kestran::service
