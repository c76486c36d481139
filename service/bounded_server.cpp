#include "service/bounded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestran::service {
namespace {

using Clock = std::chrono::steady_clock;

// Set by a handler on its worker thread; read by the connection loop that
// runs the handler on the same thread.
thread_local bool close_after_answer = false;

std::string AddressText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
  }
  return text;
}

int AddressPort(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

// Waits until `fd` is ready for `events` or `until` passes.
bool WaitFor(int fd, short events, Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// One connection's socket (non-blocking), read and written only within the
// deadlines that the connection loop sets; plain or TLS.
class BoundedStream : public httplib::Stream {
 public:
  BoundedStream(int fd, SSL* ssl, const ConnectionLimits& limits,
                sockaddr_storage peer)
      : fd_(fd), ssl_(ssl), limits_(limits), peer_(peer) {}

  // The next request may take until `deadline`, and at most the cap.
  void BeginRequest(Clock::time_point deadline) {
    read_deadline_ = deadline;
    read_budget_ = limits_.max_request_bytes;
  }
  bool Buffered() const { return begin_ < end_; }
  // Waits (until `until`) for the first byte of another request.
  bool WaitForRequest(Clock::time_point until) {
    if (Buffered()) return true;
    if (ssl_ && SSL_pending(ssl_) > 0) return true;
    return WaitFor(fd_, POLLIN, until) && Fill(until);
  }

  bool is_readable() const override {
    return Buffered() || (ssl_ && SSL_pending(ssl_) > 0);
  }
  bool is_writable() const override {
    pollfd p{fd_, POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  // True once a read of the request came too late or past the cap: the
  // connection is not worth keeping.
  bool Failed() const { return failed_; }

  ssize_t read(char* ptr, size_t size) override {
    if (read_budget_ == 0 || (!Buffered() && !Fill(read_deadline_))) {
      failed_ = true;
      return -1;
    }
    const std::size_t n = std::min({size, end_ - begin_, read_budget_});
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    read_budget_ -= n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    const Clock::time_point until = Clock::now() + limits_.write_timeout;
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = 0;
      short wait = POLLOUT;
      if (ssl_) {
        n = SSL_write(ssl_, ptr + done, static_cast<int>(size - done));
        if (n <= 0) {
          const int e = SSL_get_error(ssl_, static_cast<int>(n));
          if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return -1;
          wait = e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
          n = 0;
        }
      } else {
        n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
        if (n < 0) {
          if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return -1;
          n = 0;
        }
      }
      done += static_cast<std::size_t>(n);
      if (done < size && n == 0 && !WaitFor(fd_, wait, until)) return -1;
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = AddressText(peer_);
    port = AddressPort(peer_);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
      ip = AddressText(local);
      port = AddressPort(local);
    }
  }
  socket_t socket() const override { return fd_; }

 private:
  // Reads what has arrived into the buffer, waiting until `until`.
  bool Fill(Clock::time_point until) {
    begin_ = end_ = 0;
    for (;;) {
      ssize_t n = 0;
      short wait = POLLIN;
      if (ssl_) {
        n = SSL_read(ssl_, buffer_, sizeof buffer_);
        if (n <= 0) {
          const int e = SSL_get_error(ssl_, static_cast<int>(n));
          if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
            return false;
          wait = e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        }
      } else {
        n = ::recv(fd_, buffer_, sizeof buffer_, 0);
        if (n == 0) return false;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
          return false;
      }
      if (n > 0) {
        end_ = static_cast<std::size_t>(n);
        return true;
      }
      if (!WaitFor(fd_, wait, until)) return false;
    }
  }

  const int fd_;
  SSL* const ssl_;
  const ConnectionLimits& limits_;
  const sockaddr_storage peer_;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  Clock::time_point read_deadline_;
  std::size_t read_budget_ = 0;
  bool failed_ = false;
};

// After an answer to a request whose body was left unread: the answer is
// sent, then what the client still sends is read and dropped for a moment,
// so that closing does not reset the connection (and drop the answer from
// the client's queue) before the client has read it. Bounded in time; the
// bytes cost no memory.
void LingeringClose(int fd) {
  ::shutdown(fd, SHUT_WR);
  const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
  char sink[16384];
  while (WaitFor(fd, POLLIN, until)) {
    const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
  }
}

// The TLS handshake within `until`.
bool AcceptTls(SSL* ssl, int fd, Clock::time_point until) {
  for (;;) {
    const int r = SSL_accept(ssl);
    if (r == 1) return true;
    const int e = SSL_get_error(ssl, r);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return false;
    if (!WaitFor(fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, until))
      return false;
  }
}

}  // namespace

std::unique_ptr<BoundedServer> BoundedServer::Create(
    ConnectionLimits limits, const std::string& tls_cert,
    const std::string& tls_key, std::string* error) {
  SSL_CTX* context = nullptr;
  if (!tls_cert.empty()) {
    context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr ||
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate_chain_file(context, tls_cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, tls_key.c_str(),
                                    SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
      SSL_CTX_free(context);
      *error =
          "cannot load the TLS certificate " + tls_cert + " and key " + tls_key;
      return nullptr;
    }
    // No renegotiation: a client could make the service work for free.
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
  }
  return std::unique_ptr<BoundedServer>(
      new BoundedServer(std::move(limits), context));
}

BoundedServer::BoundedServer(ConnectionLimits limits, void* tls_context)
    : limits_(std::move(limits)), tls_context_(tls_context) {}

BoundedServer::~BoundedServer() {
  SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

void BoundedServer::CloseAfterAnswer() { close_after_answer = true; }

void BoundedServer::WidenBacklog() {
  // httplib listens with a backlog of 5: a burst of connections (a page's
  // parallel loads times a few users) would wait for SYN retries, a second
  // or more each.
  ::listen(svr_sock_, SOMAXCONN);
}

bool BoundedServer::TakeSlot(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  int& count = open_[address];
  if (count >= limits_.per_address &&
      limits_.exempt_addresses.count(address) == 0) {
    if (count == 0) open_.erase(address);
    return false;
  }
  ++count;
  return true;
}

void BoundedServer::ReleaseSlot(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = open_.find(address);
  if (it != open_.end() && --it->second <= 0) open_.erase(it);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  ::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &length);
  const std::string address = AddressText(peer);
  bool served = false;
  if (TakeSlot(address)) {
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    SSL* ssl = nullptr;
    bool ready = true;
    if (tls_context_ != nullptr) {
      ssl = SSL_new(static_cast<SSL_CTX*>(tls_context_));
      ready = ssl != nullptr && SSL_set_fd(ssl, sock) == 1 &&
              AcceptTls(ssl, sock, Clock::now() + limits_.request_deadline);
    }
    BoundedStream stream(sock, ready ? ssl : nullptr, limits_, peer);
    bool linger = false;
    for (int n = 0;
         ready && n < limits_.requests_per_connection && is_running(); ++n) {
      if (!stream.WaitForRequest(Clock::now() + limits_.idle)) break;
      stream.BeginRequest(Clock::now() + limits_.request_deadline);
      close_after_answer = false;
      bool connection_closed = false;
      const bool last = n + 1 == limits_.requests_per_connection;
      served = process_request(stream, last, connection_closed, nullptr);
      linger = close_after_answer;
      if (!served || connection_closed || linger || stream.Failed()) break;
    }
    close_after_answer = false;
    if (ssl != nullptr) {
      if (ready) SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    if (linger) LingeringClose(sock);
    ReleaseSlot(address);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace kestran::service
