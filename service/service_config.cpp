#include "service/service_config.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "service/amount.h"
#include "service/client_address.h"

namespace kestran::service {
namespace {

std::optional<std::uint64_t> ParseUint(const std::string& text,
                                       std::uint64_t max) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// HOST:PORT, with an IPv6 host in brackets.
bool ParseHostPort(const std::string& text, std::string* host, int* port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string name = text.substr(0, colon);
  if (name.front() == '[') {
    if (name.size() < 3 || name.back() != ']') return false;
    name = name.substr(1, name.size() - 2);
  }
  const auto number = ParseUint(text.substr(colon + 1), 65535);
  if (!number) return false;
  *host = name;
  *port = static_cast<int>(*number);
  return true;
}

// scheme://host[:port], as browsers send it in the Origin header.
bool LooksLikeOrigin(const std::string& origin) {
  const std::size_t scheme_end = origin.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0) return false;
  const std::string rest = origin.substr(scheme_end + 3);
  return !rest.empty() && rest.find_first_of("/?#* ") == std::string::npos;
}

}  // namespace

ConfigOutcome ParseServiceConfig(const std::vector<std::string>& args,
                                 const char* xdg_state_home, const char* home,
                                 ServiceConfig* config, std::string* error) {
  ServiceConfig c;
  bool chain_flags = false;   // only for the local chain
  bool daemon_flags = false;  // only with --daemon
  std::string listen;
  const auto count = [](int* field, int min, int max) {
    return [field, min, max](const std::string& value) {
      const auto n = ParseUint(value, static_cast<std::uint64_t>(max));
      if (!n || *n < static_cast<std::uint64_t>(min)) return false;
      *field = static_cast<int>(*n);
      return true;
    };
  };
  const auto path = [](std::string* field) {
    return [field](const std::string& value) {
      *field = value;
      return !value.empty();
    };
  };
  const std::map<std::string, std::function<bool(const std::string&)>>
      with_value = {
          {"--listen",
           [&](const std::string& v) {
             return ParseHostPort(v, &c.listen_host, &c.listen_port);
           }},
          {"--state", path(&c.state_dir)},
          {"--allow-origin",
           [&](const std::string& v) {
             c.allowed_origins.push_back(v);
             return LooksLikeOrigin(v);
           }},
          {"--trusted-proxy",
           [&](const std::string& v) {
             c.trusted_proxies.push_back(v);
             in6_addr any{};
             return inet_pton(AF_INET, v.c_str(), &any) == 1 ||
                    inet_pton(AF_INET6, v.c_str(), &any) == 1;
           }},
          {"--tls-cert", path(&c.tls_cert)},
          {"--tls-key", path(&c.tls_key)},
          {"--price-usd",
           [&](const std::string& v) {
             const auto price = ParseAmount(v, nullptr);
             c.price_usd = v;
             return price && *price > 0;
           }},
          {"--max-wallets", count(&c.max_wallets, 1, 10000)},
          {"--wallet-idle", count(&c.wallet_idle_seconds, 10, 86400 * 7)},
          {"--session-days", count(&c.session_days, 1, 3650)},
          {"--send-wait", count(&c.send_wait_seconds, 1, 3600)},
          {"--create-limit", count(&c.wallets_per_client_hour, 1, 1000000)},
          {"--start-coins",
           [&](const std::string& v) {
             chain_flags = true;
             const auto coins = ParseAmount(v, nullptr);
             if (coins) c.start_coins = *coins;
             return coins.has_value();
           }},
          {"--block-interval",
           [&](const std::string& v) {
             chain_flags = true;
             return count(&c.block_interval_seconds, 1, 3600)(v);
           }},
          {"--daemon",
           [&](const std::string& v) {
             std::string host;
             int port = 0;
             c.daemon_address = v;
             return ParseHostPort(v, &host, &port) && port > 0;
           }},
          {"--network",
           [&](const std::string& v) {
             daemon_flags = true;
             c.network = v;
             return v == "mainnet" || v == "stagenet";
           }},
          {"--restore-height",
           [&](const std::string& v) {
             daemon_flags = true;
             const auto height = ParseUint(v, 100000000);
             if (height) c.restore_height = *height;
             return height.has_value();
           }},
      };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> value;
    if (const std::size_t eq = flag.find('=');
        flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
    }
    if (flag == "--help" || flag == "-h") return ConfigOutcome::kHelp;
    if (flag == "--trusted-daemon" && !value) {
      daemon_flags = true;
      c.trusted_daemon = true;
      continue;
    }
    const auto it = with_value.find(flag);
    if (it == with_value.end()) {
      *error = "unknown option " + flag + " (see --help)";
      return ConfigOutcome::kError;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        *error = flag + " needs a value";
        return ConfigOutcome::kError;
      }
      value = args[++i];
    }
    if (!it->second(*value)) {
      *error = "invalid value for " + flag + ": " + *value;
      return ConfigOutcome::kError;
    }
  }
  if (c.tls_cert.empty() != c.tls_key.empty()) {
    *error = "--tls-cert and --tls-key go together";
    return ConfigOutcome::kError;
  }
  // Tokens, seeds and passwords cross this connection: in plain HTTP they
  // may do so only inside this machine (a reverse proxy in front adds TLS).
  if (c.tls_cert.empty() && !IsLoopbackLiteral(c.listen_host)) {
    *error =
        "plain HTTP only on a loopback address: give --tls-cert and "
        "--tls-key to listen on " +
        c.listen_host;
    return ConfigOutcome::kError;
  }
  if (c.daemon_address.empty() && daemon_flags) {
    *error = "--network, --restore-height and --trusted-daemon need --daemon";
    return ConfigOutcome::kError;
  }
  if (!c.daemon_address.empty() && chain_flags) {
    *error =
        "--start-coins and --block-interval are for the local chain, not with "
        "--daemon";
    return ConfigOutcome::kError;
  }
  if (c.state_dir.empty()) {
    if (xdg_state_home && *xdg_state_home == '/') {
      c.state_dir = std::string(xdg_state_home) + "/kestran-service";
    } else if (home && *home) {
      c.state_dir = std::string(home) + "/.local/state/kestran-service";
    } else {
      *error = "no state folder: set --state, XDG_STATE_HOME or HOME";
      return ConfigOutcome::kError;
    }
  }
  *config = std::move(c);
  return ConfigOutcome::kRun;
}

std::string ServiceUsage() {
  return R"(Usage: kestran-service [OPTION]...
Kestran's wallet service: the wallet protocol over Monero's wallet RPC.
By default it runs a private local chain (test coins only) in its state folder.

  --listen HOST:PORT      address to serve (default 127.0.0.1:18787)
  --state DIR             state folder: chain, wallets, sessions
                          (default ${XDG_STATE_HOME:-~/.local/state}/kestran-service)
  --allow-origin ORIGIN   another web origin that may call the service (repeatable);
                          kestran://localhost and http://kestran.localhost always may
  --trusted-proxy ADDR    a reverse proxy (IP address) whose X-Forwarded-For
                          names the client, for the per-client limits (repeatable)
  --tls-cert FILE         serve HTTPS with this certificate (PEM) ...
  --tls-key FILE          ... and this private key (PEM)
  --price-usd DECIMAL     price of one XMR in US dollars to show (default: none)
  --max-wallets N         wallet processes open at once; the oldest closes first (16)
  --wallet-idle SECONDS   close a wallet unused this long (300)
  --session-days N        a session unused this many days expires (30)
  --send-wait SECONDS     how long a send request waits for its payment before
                          it answers that the outcome is not known yet (50)
  --create-limit N        wallets one client may make or restore per hour (10)

Local chain (the default):
  --start-coins XMR       test coins each new wallet receives (10)
  --block-interval SECS   a block this often while transactions wait (5)

Own daemon (never mines, hands out nothing):
  --daemon HOST:PORT      use this monerod
  --network NAME          mainnet or stagenet (mainnet)
  --restore-height N      restores scan from this height (0)
  --trusted-daemon        trust the daemon (it is your own)

  --help                  show this text
)";
}

}  // namespace kestran::service
