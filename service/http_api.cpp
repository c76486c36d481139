#include "service/http_api.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "core/text_decoding.h"
#include "service/client_address.h"

namespace kestran::service {
namespace {

using nlohmann::json;

// Wallet calls wait on Monero's processes for seconds, and a connection holds
// its worker while its request arrives (at most ConnectionLimits'
// request_deadline). With per-wallet waiting and per-address connections
// both bounded, this many workers leave room for honest clients beside 40
// slow ones.
constexpr std::size_t kWorkers = 64;

// Each path's one method: another method on a known path is a 405.
struct RouteMethod {
  const char* path;
  const char* method;
};
constexpr RouteMethod kRoutes[] = {
    {"/api/auth/create", "POST"},
    {"/api/auth/restore", "POST"},
    {"/api/auth/logout", "POST"},
    {"/api/wallet/balance", "GET"},
    {"/api/wallet/address", "GET"},
    {"/api/wallet/transactions", "GET"},
    {"/api/wallet/generate-address", "POST"},
    {"/api/wallet/send", "POST"},
    {"/api/wallet/transaction", "GET"},
    {"/api/swap/coins", "GET"},
    {"/api/swap/create", "POST"},
};

const char* RouteMethodOf(const std::string& path) {
  for (const RouteMethod& route : kRoutes)
    if (path == route.path) return route.method;
  return nullptr;
}

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// A body that httplib would read without a cap (chunked, or to the
// connection's end) or decode (gzip, deflate, brotli) is refused from its
// headers, before any of it is read; so is a length over the cap.
std::optional<ApiAnswer> FramingRefusal(const httplib::Request& request,
                                        std::size_t max_body) {
  if (request.has_header("Transfer-Encoding")) {
    return ErrorAnswer(
        411, "The request body must be sent with its length (Content-Length)");
  }
  const std::string encoding = request.get_header_value("Content-Encoding");
  if (request.has_header("Content-Encoding") && encoding != "identity")
    return ErrorAnswer(415, "The request body must not be compressed");
  if (!request.has_header("Content-Length")) {
    if (request.method == "GET" || request.method == "HEAD" ||
        request.method == "OPTIONS") {
      return std::nullopt;
    }
    return ErrorAnswer(
        411, "The request body must be sent with its length (Content-Length)");
  }
  const std::string length = request.get_header_value("Content-Length");
  if (request.get_header_value_count("Content-Length") != 1 ||
      !AllDigits(length)) {
    return ErrorAnswer(400, "The request's Content-Length is not valid");
  }
  if (length.size() > 12 || std::stoull(length) > max_body)
    return ErrorAnswer(413, "The request body is too large");
  return std::nullopt;
}

void Send(httplib::Response& response, const ApiAnswer& answer) {
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers)
    response.set_header(name, value);
  // Texts from the RPC are shown as they come; invalid UTF-8 in them must not
  // turn an answer into an exception.
  response.set_content(
      answer.body.dump(-1, ' ', false, json::error_handler_t::replace),
      "application/json");
}

// The request's body as a JSON object, or the answer that refuses it.
std::optional<json> BodyObject(const httplib::Request& request,
                               ApiAnswer* refusal) {
  if (!IsValidUtf8(request.body)) {
    *refusal = ErrorAnswer(400, "The request body is not UTF-8 text");
    return std::nullopt;
  }
  json body = json::parse(request.body, nullptr, /*allow_exceptions=*/false);
  if (!body.is_object()) {
    *refusal = ErrorAnswer(400, "The request body must be a JSON object");
    return std::nullopt;
  }
  return body;
}

// The bearer token of the Authorization header, or empty.
std::string BearerToken(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  constexpr std::string_view kScheme = "Bearer ";
  if (header.size() <= kScheme.size() ||
      header.compare(0, kScheme.size(), kScheme) != 0) {
    return {};
  }
  return header.substr(kScheme.size());
}

// The address that the per-client limits count: X-Forwarded-For's last
// line is the one a proxy in front appended to.
std::string Client(const httplib::Request& request,
                   const std::set<std::string>& trusted_proxies) {
  const std::size_t lines = request.get_header_value_count("X-Forwarded-For");
  const std::string forwarded =
      lines == 0 ? std::string()
                 : request.get_header_value("X-Forwarded-For", lines - 1);
  return ClientAddress(request.remote_addr, forwarded, trusted_proxies);
}

const char* StatusText(int status) {
  switch (status) {
    case 404:
      return "There is no such operation";
    case 405:
      return "This operation does not take that method";
    case 413:
      return "The request body is too large";
    case 414:
      return "The request's address is too long";
    case 431:
      return "The request's headers are too large";
    default:
      return status >= 500 ? "The wallet service failed"
                           : "The request is not valid";
  }
}

// The answer when a token's session was not found: 401 (it means only
// that), or 500 with `failed` when the database failed (its reason logged).
ApiAnswer NoSession(SessionStore::Lookup lookup, const std::string& error,
                    const char* failed) {
  if (lookup != SessionStore::Lookup::kFailed)
    return ErrorAnswer(401, "Session expired");
  std::fprintf(stderr, "kestran-service: %s\n", error.c_str());
  return ErrorAnswer(500, failed);
}

}  // namespace

std::unique_ptr<HttpApi> HttpApi::Create(HttpApiOptions options,
                                         WalletOperations& operations,
                                         SessionStore& sessions,
                                         SessionEnd& ends, std::string* error) {
  ConnectionLimits limits = options.connections;
  // The headers' own bound (httplib's 8 KiB per line) plus the body's.
  limits.max_request_bytes = options.max_body + 32 * 1024;
  limits.exempt_addresses = options.trusted_proxies;
  // This machine itself (the desktop program beside the service, a reverse
  // proxy in front of it) is no client to hold to the cap: every one of its
  // users would share it. Other loopback addresses are held to it.
  limits.exempt_addresses.insert({"127.0.0.1", "::1", "::ffff:127.0.0.1"});
  std::unique_ptr<BoundedServer> server = BoundedServer::Create(
      std::move(limits), options.tls_cert, options.tls_key, error);
  if (!server) return nullptr;
  std::unique_ptr<HttpApi> api(new HttpApi(
      std::move(options), std::move(server), operations, sessions, ends));
  api->Route();
  return api;
}

HttpApi::HttpApi(HttpApiOptions options, std::unique_ptr<BoundedServer> server,
                 WalletOperations& operations, SessionStore& sessions,
                 SessionEnd& ends)
    : options_(std::move(options)),
      server_(std::move(server)),
      operations_(operations),
      sessions_(sessions),
      ends_(ends),
      wallet_limiter_(options_.wallets_per_client,
                      options_.wallet_window_seconds, options_.clock) {}

HttpApi::~HttpApi() = default;

int HttpApi::Bind(const std::string& host, int port) {
  const int bound = port == 0 ? server_->bind_to_any_port(host)
                              : (server_->bind_to_port(host, port) ? port : -1);
  if (bound > 0) server_->WidenBacklog();
  return bound;
}

bool HttpApi::Run() {
  run_entered_ = true;
  const bool served = stop_requested_ || server_->listen_after_bind();
  run_done_ = true;
  return served;
}

void HttpApi::Stop() {
  // httplib's stop() does nothing before its loop runs; a stop that comes
  // between Run()'s start and the loop's would be lost, so wait for the loop.
  stop_requested_ = true;
  if (!run_entered_) return;
  while (!server_->is_running() && !run_done_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server_->stop();
}

bool HttpApi::OriginAllowed(const std::string& origin) const {
  return std::find(std::begin(kPageOrigins), std::end(kPageOrigins), origin) !=
             std::end(kPageOrigins) ||
         std::find(options_.extra_origins.begin(), options_.extra_origins.end(),
                   origin) != options_.extra_origins.end();
}

void HttpApi::AddCors(const httplib::Request& request,
                      httplib::Response& response) const {
  // Once per answer: a browser refuses an answer with two.
  if (response.has_header("Vary")) return;
  const std::string origin = request.get_header_value("Origin");
  response.set_header("Vary", "Origin");
  if (!origin.empty() && OriginAllowed(origin)) {
    response.set_header("Access-Control-Allow-Origin", origin);
    response.set_header("Access-Control-Expose-Headers",
                        "Retry-After, Idempotency-Replayed");
  }
}

// The routes of the wallet protocol; every route, request and answer is
// described in docs/protocol.md.
void HttpApi::Route() {
  httplib::Server& server = *server_;
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server.set_payload_max_length(options_.max_body);
  // What httplib's Keep-Alive header tells clients; BoundedServer keeps it.
  server.set_keep_alive_max_count(
      static_cast<std::size_t>(options_.connections.requests_per_connection));

  // A request from a web page of another origin is refused before it does
  // anything: the browser would hide the answer from that page, but a
  // request that needs no preflight would still have made a wallet.
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        AddCors(request, response);
        const std::string origin = request.get_header_value("Origin");
        if (!origin.empty() && !OriginAllowed(origin)) {
          Send(response,
               ErrorAnswer(403, "This origin may not use the wallet service"));
          BoundedServer::CloseAfterAnswer();  // its body is left unread
          return httplib::Server::HandlerResponse::Handled;
        }
        if (auto refusal = FramingRefusal(request, options_.max_body)) {
          Send(response, *refusal);
          BoundedServer::CloseAfterAnswer();
          return httplib::Server::HandlerResponse::Handled;
        }
        const char* method = RouteMethodOf(request.path);
        if (method != nullptr && request.method != method &&
            request.method != "OPTIONS") {
          response.set_header("Allow", std::string(method) + ", OPTIONS");
          Send(response, ErrorAnswer(405, StatusText(405)));
          BoundedServer::CloseAfterAnswer();
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });
  // Preflights: the page's requests carry the JSON content type and, once
  // signed in, the token, so the web view asks first for every one.
  server.Options(".*", [](const httplib::Request&,
                          httplib::Response& response) {
    response.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    response.set_header("Access-Control-Allow-Headers",
                        "Content-Type, Authorization, Idempotency-Key");
    response.set_header("Access-Control-Max-Age", "600");
    Send(response, Ok(json::object()));
  });
  // Errors that httplib answers itself (no route, a body over the cap).
  server.set_error_handler([this](const httplib::Request& request,
                                  httplib::Response& response) {
    if (response.body.empty()) {
      AddCors(request, response);
      Send(response, ErrorAnswer(response.status, StatusText(response.status)));
    }
  });
  server.set_exception_handler([](const httplib::Request&,
                                  httplib::Response& response,
                                  std::exception_ptr) {
    Send(response, ErrorAnswer(500, "The wallet service failed"));
  });

  // Making a wallet costs a file, a process start and seconds of CPU.
  const auto new_wallet = [this](auto operation) {
    return [this, operation](const httplib::Request& request,
                             httplib::Response& response) {
      ApiAnswer refusal;
      const auto body = BodyObject(request, &refusal);
      if (!body) return Send(response, refusal);
      const std::string client = Client(request, options_.trusted_proxies);
      if (!wallet_limiter_.Allow(client)) {
        return Send(
            response,
            ErrorAnswer(429,
                        "Too many new wallets from here. Try again later."));
      }
      const ApiAnswer answer = (operations_.*operation)(*body);
      // Only a wallet made counts: a refused request costs little.
      if (answer.status != 200) wallet_limiter_.Refund(client);
      Send(response, answer);
    };
  };
  server.Post("/api/auth/create", new_wallet(&WalletOperations::Create));
  server.Post("/api/auth/restore", new_wallet(&WalletOperations::Restore));
  // Lock: the token opens nothing afterwards, whoever holds a copy of it.
  server.Post("/api/auth/logout", [this](const httplib::Request& request,
                                         httplib::Response& response) {
    std::string error;
    const auto ended = ends_.Logout(BearerToken(request), &error);
    Send(response, ended == SessionStore::Lookup::kFound
                       ? Ok(json::object())
                       : NoSession(ended, error,
                                   "The wallet service could not end the "
                                   "session"));
  });

  // Every other operation needs the session of the bearer token. 401 means
  // only that: a missing, unknown or expired token.
  using Session = WalletOperations::Session;
  const auto signed_in = [this](auto operation) {
    return [this, operation](const httplib::Request& request,
                             httplib::Response& response) {
      Session session;
      std::string error;
      const auto found = sessions_.Find(BearerToken(request), &session, &error);
      Send(response,
           found == SessionStore::Lookup::kFound
               ? operation(request, session)
               : NoSession(found, error,
                           "The wallet service could not read sessions"));
    };
  };
  const auto with_body = [this](auto operation) {
    return [this, operation](const httplib::Request& request,
                             const Session& session) {
      ApiAnswer refusal;
      const auto body = BodyObject(request, &refusal);
      return body ? (operations_.*operation)(session, *body) : refusal;
    };
  };
  server.Get("/api/wallet/balance",
             signed_in([this](const httplib::Request&, const Session& s) {
               return operations_.Balance(s);
             }));
  server.Get("/api/wallet/address",
             signed_in([this](const httplib::Request&, const Session& s) {
               return operations_.Address(s);
             }));
  server.Get(
      "/api/wallet/transactions",
      signed_in([this](const httplib::Request& request, const Session& s) {
        std::optional<std::string> limit;
        if (request.has_param("limit"))
          limit = request.get_param_value("limit");
        return operations_.Transactions(s, limit);
      }));
  server.Post("/api/wallet/generate-address",
              signed_in(with_body(&WalletOperations::GenerateAddress)));
  server.Post(
      "/api/wallet/send",
      signed_in([this](const httplib::Request& request, const Session& s) {
        ApiAnswer refusal;
        const auto body = BodyObject(request, &refusal);
        if (!body) return refusal;
        std::optional<std::string> key;
        if (request.has_header("Idempotency-Key"))
          key = request.get_header_value("Idempotency-Key");
        return operations_.Send(s, *body, key);
      }));
  server.Get(
      "/api/wallet/transaction",
      signed_in([this](const httplib::Request& request, const Session& s) {
        return operations_.Transaction(s, request.get_param_value("txid"));
      }));
  server.Get("/api/swap/coins",
             signed_in([](const httplib::Request&, const Session&) {
               return WalletOperations::SwapCoins();
             }));
  server.Post("/api/swap/create",
              signed_in([](const httplib::Request&, const Session&) {
                return WalletOperations::SwapCreate();
              }));
}

}  // namespace kestran::service
