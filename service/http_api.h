// The wallet service's HTTP side: the protocol's routes on cpp-httplib (with
// the bounds of bounded_server.h on every connection), CORS for the page's
// origins, a cap on request bodies whatever their framing, bearer-token
// sessions and a per-client limit on making wallets. Every answer, errors and
// preflights included, has a JSON body.
//
// Run() serves on the calling thread until Stop() (from any thread).
#ifndef KESTRAN_SERVICE_HTTP_API_H_
#define KESTRAN_SERVICE_HTTP_API_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "service/bounded_server.h"
#include "service/clock.h"
#include "service/rate_limiter.h"
#include "service/session_end.h"
#include "service/session_store.h"
#include "service/wallet_operations.h"

namespace kestran::service {

// The page's two origins (the private scheme, and its HTTP form where the
// web view has no custom schemes); always allowed.
inline constexpr const char* kPageOrigins[] = {"kestran://localhost",
                                               "http://kestran.localhost"};

struct HttpApiOptions {
  std::vector<std::string> extra_origins;  // --allow-origin
  std::size_t max_body = 64 * 1024;
  std::set<std::string> trusted_proxies;  // --trusted-proxy
  ConnectionLimits connections;
  int wallets_per_client = 10;  // made or restored per client per window
  std::int64_t wallet_window_seconds = 3600;
  SecondsClock clock = SystemSeconds;
  std::string tls_cert;  // both set: HTTPS
  std::string tls_key;
};

class HttpApi {
 public:
  // nullptr, with the reason in `error`, when the TLS files do not load.
  static std::unique_ptr<HttpApi> Create(HttpApiOptions options,
                                         WalletOperations& operations,
                                         SessionStore& sessions,
                                         SessionEnd& ends, std::string* error);
  ~HttpApi();
  HttpApi(const HttpApi&) = delete;
  HttpApi& operator=(const HttpApi&) = delete;

  // Binds `host`:`port` (0: a free port); returns the port, or -1.
  int Bind(const std::string& host, int port);
  // Serves until Stop(); false when the server could not run.
  bool Run();
  // Ends Run(), whether it has begun serving yet or not.
  void Stop();

 private:
  HttpApi(HttpApiOptions options, std::unique_ptr<BoundedServer> server,
          WalletOperations& operations, SessionStore& sessions,
          SessionEnd& ends);
  void Route();
  bool OriginAllowed(const std::string& origin) const;
  // Allows the request's origin to read the answer, when it is allowed.
  void AddCors(const httplib::Request& request,
               httplib::Response& response) const;

  HttpApiOptions options_;
  std::unique_ptr<BoundedServer> server_;
  WalletOperations& operations_;
  SessionStore& sessions_;
  SessionEnd& ends_;
  RateLimiter wallet_limiter_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> run_entered_{false};
  std::atomic<bool> run_done_{false};
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_HTTP_API_H_
