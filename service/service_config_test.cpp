#include "service/service_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestran::service {
namespace {

ConfigOutcome Parse(const std::vector<std::string>& args, ServiceConfig* config,
                    std::string* error, const char* xdg = nullptr) {
  return ParseServiceConfig(args, xdg, "/home/u", config, error);
}

TEST(ServiceConfigTest, Defaults) {
  ServiceConfig config;
  std::string error;
  ASSERT_EQ(Parse({}, &config, &error), ConfigOutcome::kRun) << error;
  EXPECT_EQ(config.listen_host, "127.0.0.1");  // loopback unless told otherwise
  EXPECT_EQ(config.listen_port, 18787);
  EXPECT_EQ(config.state_dir, "/home/u/.local/state/kestran-service");
  EXPECT_EQ(config.start_coins, 10000000000000ULL);
  EXPECT_EQ(config.session_days, 30);
  EXPECT_FALSE(config.price_usd.has_value());
  EXPECT_TRUE(config.daemon_address.empty());
  ASSERT_EQ(Parse({}, &config, &error, "/x/state"), ConfigOutcome::kRun);
  EXPECT_EQ(config.state_dir, "/x/state/kestran-service");
}

TEST(ServiceConfigTest, EveryFlag) {
  ServiceConfig config;
  std::string error;
  ASSERT_EQ(Parse({"--listen",          "[::1]:9000",
                   "--state=/s",        "--allow-origin",
                   "https://a.example", "--allow-origin=http://b.example:8080",
                   "--tls-cert",        "c.pem",
                   "--tls-key",         "k.pem",
                   "--price-usd",       "150.25",
                   "--max-wallets",     "4",
                   "--wallet-idle",     "60",
                   "--session-days",    "7",
                   "--create-limit",    "3",
                   "--start-coins",     "2.5",
                   "--block-interval",  "2"},
                  &config, &error),
            ConfigOutcome::kRun)
      << error;
  EXPECT_EQ(config.listen_host, "::1");
  EXPECT_EQ(config.listen_port, 9000);
  EXPECT_EQ(config.state_dir, "/s");
  EXPECT_EQ(
      config.allowed_origins,
      (std::vector<std::string>{"https://a.example", "http://b.example:8080"}));
  EXPECT_EQ(config.tls_cert, "c.pem");
  EXPECT_EQ(config.price_usd, "150.25");
  EXPECT_EQ(config.max_wallets, 4);
  EXPECT_EQ(config.wallet_idle_seconds, 60);
  EXPECT_EQ(config.session_days, 7);
  EXPECT_EQ(config.wallets_per_client_hour, 3);
  EXPECT_EQ(config.start_coins, 2500000000000ULL);
  EXPECT_EQ(config.block_interval_seconds, 2);

  ASSERT_EQ(Parse({"--daemon", "node.example:18081", "--network", "stagenet",
                   "--restore-height", "1500000", "--trusted-daemon"},
                  &config, &error),
            ConfigOutcome::kRun)
      << error;
  EXPECT_EQ(config.daemon_address, "node.example:18081");
  EXPECT_EQ(config.network, "stagenet");
  EXPECT_EQ(config.restore_height, 1500000u);
  EXPECT_TRUE(config.trusted_daemon);
}

TEST(ServiceConfigTest, Refusals) {
  const std::vector<std::string> cases[] = {
      {"--bogus"},
      {"--listen"},
      {"--listen", "127.0.0.1"},
      {"--listen", "127.0.0.1:99999"},
      {"--allow-origin", "*"},
      {"--allow-origin", "https://a.example/"},
      {"--tls-cert", "c.pem"},
      {"--listen", "0.0.0.0:443"},  // plain HTTP beyond this machine
      {"--listen", "192.168.1.2:18787"},
      {"--price-usd", "0"},
      {"--price-usd", "1e3"},
      {"--max-wallets", "0"},
      {"--session-days", "-1"},
      {"--start-coins", "ten"},
      {"--network", "stagenet"},  // without --daemon
      {"--trusted-daemon"},
      {"--daemon", "node:18081", "--start-coins",
       "5"},  // nothing is handed out there
      {"--daemon", "node:18081", "--network", "testnet"},
      {"--daemon", "node"},
  };
  for (const auto& args : cases) {
    ServiceConfig config;
    std::string error;
    EXPECT_EQ(Parse(args, &config, &error), ConfigOutcome::kError) << args[0];
    EXPECT_FALSE(error.empty());
  }
  ServiceConfig config;
  std::string error;
  EXPECT_EQ(Parse({"--max-wallets", "3", "--help"}, &config, &error),
            ConfigOutcome::kHelp);
  for (const char* flag :
       {"--listen", "--state", "--allow-origin", "--tls-cert", "--tls-key",
        "--price-usd", "--max-wallets", "--wallet-idle", "--session-days",
        "--start-coins", "--block-interval", "--daemon", "--network",
        "--restore-height", "--trusted-daemon", "--create-limit"}) {
    EXPECT_NE(ServiceUsage().find(flag), std::string::npos) << flag;
  }
}

TEST(ServiceConfigTest, PlainHttpOnlyOnALoopbackLiteral) {
  const struct {
    const char* listen;
    bool runs;
  } rows[] = {
      {"127.0.0.1:8080", true},    {"127.0.0.2:8080", true},
      {"[::1]:8080", true},        {"127.attacker.example:8080", false},
      {"localhost:8080", false},   {"0.0.0.0:8080", false},
      {"192.168.1.2:8080", false},
  };
  for (const auto& row : rows) {
    ServiceConfig config;
    std::string error;
    EXPECT_EQ(Parse({"--listen", row.listen}, &config, &error),
              row.runs ? ConfigOutcome::kRun : ConfigOutcome::kError)
        << row.listen;
  }
}

TEST(ServiceConfigTest, TrustedProxiesAreIpLiterals) {
  ServiceConfig config;
  std::string error;
  ASSERT_EQ(Parse({"--trusted-proxy", "127.0.0.1", "--trusted-proxy=::1"},
                  &config, &error),
            ConfigOutcome::kRun)
      << error;
  EXPECT_EQ(config.trusted_proxies,
            (std::vector<std::string>{"127.0.0.1", "::1"}));
  for (const char* bad : {"proxy.example", "10.0.0.0/8", ""}) {
    EXPECT_EQ(Parse({"--trusted-proxy", bad}, &config, &error),
              ConfigOutcome::kError)
        << bad;
  }
}

}  // namespace
}  // namespace kestran::service
