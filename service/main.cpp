// kestran-service: reads its flags, opens the session database, starts the
// Monero back end (the local chain, or the operator's daemon) and serves the
// wallet protocol until SIGINT, SIGTERM or SIGHUP (the terminal that ran it
// closed). On the way out the back end stores every open wallet and stops
// every process it started.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/amount.h"
#include "service/client_address.h"
#include "service/http_api.h"
#include "service/monero_backend.h"
#include "service/payment_ledger.h"
#include "service/service_config.h"
#include "service/session_end.h"
#include "service/session_store.h"
#include "service/wallet_operations.h"

namespace {

using namespace kestran::service;

int Fail(const std::string& message) {
  std::fprintf(stderr, "kestran-service: %s\n", message.c_str());
  return 1;
}

// The state folder holds the wallets and the sessions: its owner's alone.
bool MakePrivateFolder(const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec || ::chmod(path.c_str(), 0700) != 0) {
    *error = "cannot make the state folder " + path;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ServiceConfig config;
  std::string error;
  switch (ParseServiceConfig(std::vector<std::string>(argv + 1, argv + argc),
                             std::getenv("XDG_STATE_HOME"), std::getenv("HOME"),
                             &config, &error)) {
    case ConfigOutcome::kHelp:
      std::fputs(ServiceUsage().c_str(), stdout);
      return 0;
    case ConfigOutcome::kError:
      return Fail(error);
    case ConfigOutcome::kRun:
      break;
  }
  // The stop signals are taken by one thread (below); every other thread,
  // started after this, inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (!MakePrivateFolder(config.state_dir, &error)) return Fail(error);
  auto sessions =
      SessionStore::Open(config.state_dir + "/sessions.db", config.session_days,
                         SystemSeconds, &error);
  if (!sessions) return Fail(error);
  auto payments = PaymentLedger::Open(config.state_dir + "/sessions.db",
                                      SystemSeconds, &error);
  if (!payments) return Fail(error);

  OperationsOptions operations_options;
  operations_options.payments.answer_wait =
      std::chrono::seconds(config.send_wait_seconds);
  if (config.price_usd) {
    operations_options.price_atomic = ParseAmount(*config.price_usd, nullptr);
    operations_options.price_usd =
        std::strtod(config.price_usd->c_str(), nullptr);
  }
  HttpApiOptions api_options;
  api_options.extra_origins = config.allowed_origins;
  api_options.wallets_per_client = config.wallets_per_client_hour;
  api_options.trusted_proxies = {config.trusted_proxies.begin(),
                                 config.trusted_proxies.end()};
  api_options.tls_cert = config.tls_cert;
  api_options.tls_key = config.tls_key;

  MoneroBackendOptions backend_options;
  backend_options.state_dir = config.state_dir;
  backend_options.daemon_address = config.daemon_address;
  backend_options.network = config.network;
  backend_options.restore_height = config.restore_height;
  backend_options.trusted_daemon = config.trusted_daemon;
  backend_options.start_coins = config.start_coins;
  backend_options.block_interval_seconds = config.block_interval_seconds;
  backend_options.max_wallets = config.max_wallets;
  backend_options.wallet_idle_seconds = config.wallet_idle_seconds;
  backend_options.progress = [](const std::string& message) {
    std::fprintf(stderr, "kestran-service: %s\n", message.c_str());
  };
  auto backend = StartMoneroBackend(backend_options, &error);
  if (!backend) return Fail(error);

  auto operations = std::make_unique<WalletOperations>(
      *backend, *sessions, *payments, operations_options);
  // Wallets whose sessions ended or expired while the service was down go
  // before anyone is served, and every hour from then on.
  auto ends = std::make_unique<SessionEnd>(*sessions, *backend);
  if (const int deleted = ends->Sweep(); deleted > 0) {
    std::fprintf(stderr,
                 "kestran-service: deleted %d wallets without a session\n",
                 deleted);
  }
  ends->SweepEvery(std::chrono::hours(1));
  auto api =
      HttpApi::Create(api_options, *operations, *sessions, *ends, &error);
  if (!api) return Fail(error);
  const int port = api->Bind(config.listen_host, config.listen_port);
  if (port < 0) {
    return Fail("cannot listen on " + config.listen_host + ":" +
                std::to_string(config.listen_port));
  }
  if (!IsLoopbackLiteral(config.listen_host) && config.tls_cert.empty()) {
    std::fprintf(stderr,
                 "kestran-service: warning: plain HTTP on %s; give --tls-cert "
                 "and --tls-key, "
                 "or listen on loopback behind a reverse proxy\n",
                 config.listen_host.c_str());
  }
  std::printf("kestran-service: listening on %s://%s:%d\n",
              config.tls_cert.empty() ? "http" : "https",
              config.listen_host.c_str(), port);
  std::fflush(stdout);

  std::thread stopper([&api, &stop_signals] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    api->Stop();
  });
  const bool served = api->Run();
  if (!served) {
    // Run ended without a signal: wake the stopper so that it can be joined.
    kill(getpid(), SIGTERM);
  }
  stopper.join();
  api.reset();
  ends.reset();
  operations.reset();  // waits for payments on their way (each bounded)
  backend
      .reset();  // stops the wallet processes and the daemon, bounded in time
  return served ? 0 : Fail("the server stopped unexpectedly");
}
