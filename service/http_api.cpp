#include "service/http_api.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "core/text_decoding.h"

namespace kestran::service {
namespace {

using nlohmann::json;

// Wallet calls wait on Monero's processes for seconds; enough workers keep
// one slow wallet from holding up everyone's balance refreshes.
constexpr std::size_t kWorkers = 32;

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

}  // namespace

std::unique_ptr<HttpApi> HttpApi::Create(HttpApiOptions options,
                                         WalletOperations& operations,
                                         SessionStore& sessions,
                                         std::string* error) {
  std::unique_ptr<httplib::Server> server;
  if (!options.tls_cert.empty()) {
    auto tls = std::make_unique<httplib::SSLServer>(options.tls_cert.c_str(),
                                                    options.tls_key.c_str());
    if (!tls->is_valid()) {
      *error = "cannot load the TLS certificate " + options.tls_cert +
               " and key " + options.tls_key;
      return nullptr;
    }
    server = std::move(tls);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  std::unique_ptr<HttpApi> api(
      new HttpApi(std::move(options), std::move(server), operations, sessions));
  api->Route();
  return api;
}

HttpApi::HttpApi(HttpApiOptions options,
                 std::unique_ptr<httplib::Server> server,
                 WalletOperations& operations, SessionStore& sessions)
    : options_(std::move(options)),
      server_(std::move(server)),
      operations_(operations),
      sessions_(sessions),
      wallet_limiter_(options_.wallets_per_client,
                      options_.wallet_window_seconds, options_.clock) {}

HttpApi::~HttpApi() = default;

int HttpApi::Bind(const std::string& host, int port) {
  return port == 0 ? server_->bind_to_any_port(host)
                   : (server_->bind_to_port(host, port) ? port : -1);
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
      if (!wallet_limiter_.Allow(request.remote_addr)) {
        return Send(
            response,
            ErrorAnswer(429,
                        "Too many new wallets from here. Try again later."));
      }
      Send(response, (operations_.*operation)(*body));
    };
  };
  server.Post("/api/auth/create", new_wallet(&WalletOperations::Create));
  server.Post("/api/auth/restore", new_wallet(&WalletOperations::Restore));

  // Every other operation needs the session of the bearer token. 401 means
  // only that: a missing, unknown or expired token.
  using Session = WalletOperations::Session;
  const auto signed_in = [this](auto operation) {
    return [this, operation](const httplib::Request& request,
                             httplib::Response& response) {
      Session session;
      std::string error;
      switch (sessions_.Find(BearerToken(request), &session, &error)) {
        case SessionStore::Lookup::kFound:
          return Send(response, operation(request, session));
        case SessionStore::Lookup::kUnknown:
          return Send(response, ErrorAnswer(401, "Session expired"));
        case SessionStore::Lookup::kFailed:
          std::fprintf(stderr, "kestran-service: %s\n", error.c_str());
          return Send(
              response,
              ErrorAnswer(500, "The wallet service could not read sessions"));
      }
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
