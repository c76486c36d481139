// cpp-httplib's server with bounds of its own on each connection.
//
// httplib 0.11 reads a request with a timeout per recv only (a byte every few
// seconds keeps a connection, and its worker thread, for ever), reads chunked
// and length-less bodies without a cap, and limits nothing per client. This
// server keeps httplib's parsing and routing but reads the socket itself:
//
// - one client address holds at most `per_address` connections; more are
//   closed at once (exempt addresses, a trusted proxy's and this machine's
//   own, are not held to it);
// - a request's headers and body must arrive within `request_deadline` of its
//   first byte, and an idle connection waits `idle` for its next request;
// - at most `max_request_bytes` are read for one request, whatever its
//   framing, so no body reaches memory beyond that;
// - CloseAfterAnswer() (from a handler) ends the connection after the answer,
//   for a request whose body was refused unread.
//
// TLS, when configured, is OpenSSL's, under the same bounds (the handshake
// included). Thread-safe as httplib::Server is.
#ifndef KESTRAN_SERVICE_BOUNDED_SERVER_H_
#define KESTRAN_SERVICE_BOUNDED_SERVER_H_

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace kestran::service {

struct ConnectionLimits {
  std::chrono::milliseconds request_deadline{10000};
  std::chrono::milliseconds idle{5000};
  std::chrono::milliseconds write_timeout{5000};
  std::size_t max_request_bytes = 128 * 1024;
  int per_address = 8;
  int requests_per_connection = 100;
  std::set<std::string> exempt_addresses;  // trusted proxies
};

class BoundedServer : public httplib::Server {
 public:
  // Plain HTTP when `tls_cert` is empty; otherwise HTTPS, and nullptr with
  // the reason in `error` when the certificate or key does not load.
  static std::unique_ptr<BoundedServer> Create(ConnectionLimits limits,
                                               const std::string& tls_cert,
                                               const std::string& tls_key,
                                               std::string* error);
  ~BoundedServer() override;

  // Ends the calling handler's connection once its answer is written.
  static void CloseAfterAnswer();

  // After a bind: lets the kernel queue a burst of new connections.
  void WidenBacklog();

 private:
  BoundedServer(ConnectionLimits limits, void* tls_context);
  bool process_and_close_socket(socket_t sock) override;
  bool TakeSlot(const std::string& address);
  void ReleaseSlot(const std::string& address);

  const ConnectionLimits limits_;
  void* tls_context_;  // SSL_CTX*, or null for plain HTTP
  std::mutex mutex_;
  std::map<std::string, int> open_;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_BOUNDED_SERVER_H_
