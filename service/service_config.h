// kestran-service's command line, parsed into one settings struct.
#ifndef KESTRAN_SERVICE_SERVICE_CONFIG_H_
#define KESTRAN_SERVICE_SERVICE_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestran::service {

struct ServiceConfig {
  std::string listen_host = "127.0.0.1";
  int listen_port = 18787;
  std::string
      state_dir;  // default: ${XDG_STATE_HOME:-~/.local/state}/kestran-service
  std::vector<std::string> allowed_origins;  // beyond the page's two
  // Reverse proxies whose X-Forwarded-For names the client (IP literals).
  std::vector<std::string> trusted_proxies;
  std::string tls_cert;
  std::string tls_key;
  std::optional<std::string> price_usd;  // decimal text; unset: no price
  int max_wallets = 16;
  int wallet_idle_seconds = 300;
  int session_days = 30;
  int wallets_per_client_hour = 10;
  // The local chain (no --daemon).
  std::uint64_t start_coins = 10000000000000ULL;  // atomic units
  int block_interval_seconds = 5;
  int send_wait_seconds = 50;
  // An own daemon.
  std::string daemon_address;  // empty: the local chain
  std::string network = "mainnet";
  std::uint64_t restore_height = 0;
  bool trusted_daemon = false;
};

enum class ConfigOutcome { kRun, kHelp, kError };

// Parses the arguments after the program name ("--flag value" or
// "--flag=value"). `xdg_state_home` and `home` are the environment's values
// (null when unset), for the default state folder.
ConfigOutcome ParseServiceConfig(const std::vector<std::string>& args,
                                 const char* xdg_state_home, const char* home,
                                 ServiceConfig* config, std::string* error);

// The --help text.
std::string ServiceUsage();

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_SERVICE_CONFIG_H_
