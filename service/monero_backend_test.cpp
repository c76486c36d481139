#include "service/monero_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kestran::service {
namespace {

// Settings that are refused before any process starts; the runs against the
// real daemon are under live/.
TEST(MoneroBackendTest, RefusesBadSettingsWithoutStartingAnything) {
  char tmpl[] = "/tmp/kestran-backend-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  struct Case {
    const char* address;
    const char* network;
    const char* error_part;
  } cases[] = {
      {"127.0.0.1:18081", "testnet", "mainnet or stagenet"},
      {"no-port-here", "mainnet", "HOST:PORT"},
      {"127.0.0.1:0", "mainnet", "HOST:PORT"},
      {"127.0.0.1:99999", "stagenet", "HOST:PORT"},
      {"127.0.0.1:18081x", "stagenet", "HOST:PORT"},
  };
  for (const Case& c : cases) {
    MoneroBackendOptions options;
    options.state_dir = std::string(tmpl) + "/state";
    options.daemon_address = c.address;
    options.network = c.network;
    std::string error;
    EXPECT_EQ(StartMoneroBackend(options, &error), nullptr) << c.address;
    EXPECT_NE(error.find(c.error_part), std::string::npos)
        << c.address << ": " << error;
  }
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace kestran::service
