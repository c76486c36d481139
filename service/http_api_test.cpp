/*
 * Runs a real HttpApi on a loopback port and checks its answers over sockets, with a fake wallet
 * backend behind it and session and payment databases in a test directory. The fixture serves on
 * its own thread, and its Request() sends well-formed calls and demands JSON back. Connect,
 * ReadAll and Raw work on bare sockets instead, for input a client library would not send and for
 * closings and duplicate headers it would hide. Time is the fixture's now_, which tests move by
 * hand. A test that needs other options calls Stop() and then Start(), while sessions, wallets and
 * the backend's call log carry over.
 */
#include "service/http_api.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "service/fake_wallet_backend.h"
#include "service/test_dir.h"

namespace kestran::service {
namespace {

using nlohmann::json;

// In seconds, the unit of now_.
constexpr std::int64_t kDay = 86400;
// 14 bytes, so within the 8 to 1024 that create and restore accept.
const std::string kPassword = "typed password";

// One parsed answer. A status of 0 with a null body means that no answer came at all.
struct Reply {
  int status = 0;
  json body;
  httplib::Headers headers;
  // Gives an empty string for a header that is absent, which is how tests check that none was
  // sent. It returns a single value even when the header came twice, so tests that count
  // duplicates use RawAnswer::Count.
  std::string Header(const char* name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// Owns the whole service for one test. The HttpApi keeps references to the operations, the
// sessions and the session end, so it has to be stopped and destroyed before any of those is
// replaced or goes away; Stop() and the member order see to that.
class HttpApiTest : public ::testing::Test {
 protected:
  // Opens both stores on the same database file, then starts a server with options that suit most
  // tests. The clocks are lambdas over `this`, so a later change of now_ is seen by stores that
  // are already open.
  void SetUp() override {
    std::string error;
    // 30 is the number of days a session lasts unused; the test that moves the clock day by day
    // relies on it.
    sessions_ = SessionStore::Open(
        dir_.File("sessions.db"), 30, [this] { return now_; }, &error);
    ASSERT_TRUE(sessions_) << error;
    payments_ = PaymentLedger::Open(
        dir_.File("sessions.db"), [this] { return now_; }, &error);
    ASSERT_TRUE(payments_) << error;
    operations_ = std::make_unique<WalletOperations>(
        backend_, *sessions_, *payments_, OperationsOptions{});
    HttpApiOptions options;
    // Every Request() comes from the same loopback address and so counts as one client. The
    // default of 10 wallets per hour would refuse tests that make many; those about the limit
    // restart with their own figure.
    options.wallets_per_client = 1000;
    Start(options);
  }
  // The server thread must be joined here: destroying a std::thread that is still joinable ends
  // the process.
  void TearDown() override { Stop(); }

  // Needs a stopped server, since it replaces ends_, which a running HttpApi refers to, and
  // assigns server_, which must not be joinable then. Whatever the caller set for the clock and
  // the extra origins is overwritten. The options are taken by value, so a test can change its own
  // copy and start again with it.
  void Start(HttpApiOptions options) {
    options.clock = [this] { return now_; };
    options.extra_origins = {"https://wallet.example.org"};
    std::string error;
    ends_ = std::make_unique<SessionEnd>(*sessions_, backend_,
                                         std::chrono::seconds(0));
    api_ = HttpApi::Create(options, *operations_, *sessions_, *ends_, &error);
    ASSERT_TRUE(api_) << error;
    // Port 0 lets the system pick a free one, so test runs side by side do not collide. Requests
    // must use port_, which changes with each Start().
    port_ = api_->Bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    // Run() blocks until Stop(), hence the thread. The port is already bound by then, so the test
    // need not wait to learn it.
    server_ = std::thread([this] { api_->Run(); });
  }
  // Does nothing when no server is up, so TearDown() can follow a test that has stopped its own.
  void Stop() {
    if (!api_) return;
    api_->Stop();
    // The join comes between the stop and the reset: Run() still uses the object until it returns,
    // and destroying it earlier would pull it from under the server thread.
    server_.join();
    api_.reset();
  }

  // One request on a fresh connection; every answer must carry a JSON body.
  Reply Request(const std::string& method, const std::string& path,
                const std::string& body = "", const std::string& token = "",
                httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_write_timeout(10);
    headers.emplace("Content-Type", "application/json");
    // An empty token sends no Authorization header at all. That stands for a signed-out client,
    // and it also lets a caller pass its own Authorization in `headers`, as the Basic scheme check
    // does.
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    // Anything but GET and OPTIONS goes out as a POST, and `body` is used for a POST only. Methods
    // such as PUT and DELETE therefore have to go through Raw().
    httplib::Result result =
        method == "GET" ? client.Get(path.c_str(), headers)
        : method == "OPTIONS"
            ? client.Options(path.c_str(), headers)
            : client.Post(path.c_str(), headers, body, "application/json");
    Reply reply;
    // The failure is recorded without ending the test, and the caller gets the empty Reply with
    // status 0, so its own status check fails as well.
    if (!result) {
      ADD_FAILURE() << method << ' ' << path << ": no answer";
      return reply;
    }
    reply.status = result->status;
    reply.headers = result->headers;
    // With exceptions off, text that is not JSON gives a discarded value instead of a throw, so
    // the failure below can print the raw body.
    reply.body = json::parse(result->body, nullptr, false);
    EXPECT_FALSE(reply.body.is_discarded())
        << method << ' ' << path << ": " << result->body;
    return reply;
  }
  // Signs in by making a new wallet, so each call adds one wallet to the backend, one session to
  // the store and one count against the client's limit. It uses EXPECT because gtest's ASSERT
  // macros cannot be used in a function that returns a value.
  std::string NewToken() {
    const Reply reply = Request("POST", "/api/auth/create",
                                json{{"password", kPassword}}.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.body.value("token", "");
  }
  // Counts exact matches in the backend's call log, adding 1 for each true comparison. Log entries
  // may carry an argument, as in "forget <wallet id>", and then the whole text has to be given.
  std::size_t CountCalls(const std::string& method) {
    std::size_t n = 0;
    for (const auto& call : backend_.Calls()) n += call == method;
    return n;
  }

  // Members are destroyed from last to first, so this order matters: the directory outlives the
  // databases opened in it, and the backend and the stores outlive the operations and the server
  // that refer to them.
  TestDir dir_;
  // Unix seconds, 2027-01-15 08:00 UTC. Time stands still unless a test adds to it, so sessions
  // and limits expire at exact, repeatable moments.
  std::int64_t now_ = 1800000000;
  FakeWalletBackend backend_;
  std::unique_ptr<SessionStore> sessions_;
  std::unique_ptr<PaymentLedger> payments_;
  std::unique_ptr<WalletOperations> operations_;
  std::unique_ptr<SessionEnd> ends_;
  std::unique_ptr<HttpApi> api_;
  std::thread server_;
  int port_ = 0;
};

// What the service wrote on one raw connection, from `from` (a loopback
// address), after `bytes`: until it closed, or until `wait` passed.
struct RawAnswer {
  // Stays 0 unless the text starts with an HTTP/1.1 status line, so a connection closed without an
  // answer shows as 0.
  int status = 0;
  std::string text;
  // False means that `wait` ran out, or poll failed, with the connection not yet seen to close.
  bool closed = false;
  std::chrono::milliseconds took{0};
  // Counts occurrences of the name with its colon in everything received, body included, and
  // matches case. The colon keeps "Allow" from matching inside "Access-Control-Allow-Origin:".
  int Count(const std::string& header) const {
    int n = 0;
    for (std::size_t at = text.find(header + ":"); at != std::string::npos;
         at = text.find(header + ":", at + 1)) {
      ++n;
    }
    return n;
  }
};

// Opens a TCP connection whose source is `from`. On Linux any 127.x address can be used as a
// source, which lets one test pose as several clients. The caller owns the descriptor and closes
// it; after a failure it is still returned, with the failure recorded.
int Connect(int port, const char* from = "127.0.0.1") {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so the local port is 0 and the system picks one.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  // Binding before connecting is what fixes the source address; otherwise the system would choose
  // it and the per-address tests could not tell their clients apart.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    ADD_FAILURE() << "cannot connect from " << from;
  }
  return fd;
}

// Reads until the service closes `fd` or `wait` passes.
RawAnswer ReadAll(int fd, std::chrono::milliseconds wait) {
  RawAnswer answer;
  const auto start = std::chrono::steady_clock::now();
  // One deadline for the whole read, not one per chunk: a peer that keeps sending small pieces
  // does not prolong it.
  const auto until = start + wait;
  for (;;) {
    // Rounded down to whole milliseconds, so less than one left counts as none and the loop ends
    // rather than polling with a timeout of 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // Time run out, or a poll error, ends the loop with `closed` still false and keeps the text
    // received so far.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
      break;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // 0 is an orderly close and a negative result an error such as a reset. Both count as closed,
    // because a service that drops a connection with unread input may cause either.
    if (n <= 0) {
      answer.closed = true;
      break;
    }
    answer.text.append(buffer, static_cast<std::size_t>(n));
  }
  answer.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // The prefix "HTTP/1.1 " is 9 characters long, so the code starts at offset 9; atoi stops at the
  // blank after it, and "HTTP/1.1 411 Length Required" gives 411.
  if (answer.text.rfind("HTTP/1.1 ", 0) == 0)
    answer.status = std::atoi(answer.text.c_str() + 9);
  return answer;
}

RawAnswer Raw(int port, const std::string& bytes,
              std::chrono::milliseconds wait = std::chrono::seconds(5)) {
  const int fd = Connect(port);
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  RawAnswer answer = ReadAll(fd, wait);
  ::close(fd);
  return answer;
}

// True for an empty string too, so callers check the length beside it.
bool IsLowerHex(const std::string& s) {
  return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Follows one wallet from the answer into the backend: the id in the answer must be the name the
// backend knows, and its password there a secret of the service's own. 64 hex digits are 256 bits
// and 32 are 128.
TEST_F(HttpApiTest, CreateMakesAWalletWithARandomSecretAndWelcomesIt) {
  const Reply reply =
      Request("POST", "/api/auth/create", json{{"password", kPassword}}.dump());
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body["seed"], kFakeSeed);
  const std::string token = reply.body["token"];
  const std::string wallet_id = reply.body["wallet_id"];
  EXPECT_EQ(token.size(), 64u);
  EXPECT_TRUE(IsLowerHex(token));
  EXPECT_EQ(wallet_id.size(), 32u);  // the wallet file's name
  EXPECT_TRUE(IsLowerHex(wallet_id));
  const auto wallets = backend_.Wallets();
  // Fatal, because the at() below would throw on a missing id.
  ASSERT_EQ(wallets.count(wallet_id), 1u);
  const std::string secret = wallets.at(wallet_id).password;
  EXPECT_EQ(secret.size(), 64u);  // 256 random bits, not the typed password
  EXPECT_NE(secret, kPassword);
  // Compares the whole list, so the new address must have been welcomed exactly once. It is read
  // before the second wallet is made, which would add another entry.
  EXPECT_EQ(backend_.Welcomed(), std::vector<std::string>{kFakeAddress});
  // A second wallet has its own name, secret and token.
  const Reply second =
      Request("POST", "/api/auth/create", json{{"password", kPassword}}.dump());
  EXPECT_NE(second.body["wallet_id"], reply.body["wallet_id"]);
  EXPECT_NE(second.body["token"], reply.body["token"]);
  EXPECT_NE(backend_.Wallets().at(second.body["wallet_id"]).password, secret);
}

// Runs the signed-in routes in order on one session and compares whole bodies, so an extra member
// fails as surely as a wrong one. Afterwards it checks what the backend was asked to do.
TEST_F(HttpApiTest, EverySignedInOperationAnswers) {
  const std::string token = NewToken();
  const struct {
    const char* method;
    const char* path;
    json request;
    int status;
    json answer;
  } cases[] = {
      {"GET",
       "/api/wallet/balance",
       nullptr,
       200,
       {{"balance", "10.5"},
        {"unlocked", "10"},
        {"pending", "0.5"},
        {"estimated_fee", "0.000055"},
        {"fees",
         {{"low", "0.000044"}, {"medium", "0.00022"}, {"high", "0.0011"}}}}},
      {"GET", "/api/wallet/address", nullptr, 200, {{"address", kFakeAddress}}},
      {"POST",
       "/api/wallet/generate-address",
       {{"label", "primary"}},
       200,
       {{"address", "8" + std::string(94, 'B')}}},
      {"POST",
       "/api/wallet/send",
       {{"address", kFakeAddress}, {"amount", "1.5"}, {"priority", "high"}},
       200,
       {{"amount", "1.5"},
        {"fee", "0.00003072"},
        {"txid", std::string(64, 'c')},
        {"txids", {std::string(64, 'c')}},
        {"status", "pending"}}},
      {"GET", "/api/swap/coins", nullptr, 200, json::array()},
      {"POST",
       "/api/swap/create",
       {{"coin", "BTC"}, {"amount", "0.1"}},
       422,
       {{"error", "This wallet service offers no swaps"}}},
  };
  // The GET rows have a null request, which dumps to "null" but is not sent, as Request() uses the
  // body for POST only.
  for (const auto& c : cases) {
    const Reply reply = Request(c.method, c.path, c.request.dump(), token);
    EXPECT_EQ(reply.status, c.status) << c.path << ": " << reply.body;
    EXPECT_EQ(reply.body, c.answer) << c.path;
  }
  EXPECT_EQ(backend_.LastParams("create_address")["label"], "primary");
  const json transfer = backend_.LastParams("transfer");
  // 1.5 XMR times 10^12 atomic units per XMR.
  EXPECT_EQ(transfer["destinations"][0]["amount"],
            1500000000000ULL);  // an integer, exact
  EXPECT_EQ(transfer["destinations"][0]["address"], kFakeAddress);
  EXPECT_EQ(transfer["priority"], 3);
  // Made unrelayed, then relayed by its metadata, then stored.
  EXPECT_EQ(transfer["do_not_relay"], true);
  EXPECT_EQ(backend_.LastParams("relay_tx")["hex"], "meta-c");
  const auto calls = backend_.Calls();
  // Gives the index of the first call with that name, or the length of the log if there is none.
  // As the first "store" has to come after the relay, the operations earlier in the table must not
  // have logged one either.
  const auto at = [&](const char* m) {
    return std::find(calls.begin(), calls.end(), m) - calls.begin();
  };
  EXPECT_LT(at("transfer"), at("relay_tx"));
  EXPECT_LT(at("relay_tx"), at("store"));
}

// The page's words become the wallet RPC's numbers, low 1, medium 2 and high 3, read back from the
// parameters of the last transfer.
TEST_F(HttpApiTest, PrioritiesMapToMoneros) {
  const std::string token = NewToken();
  // The first pair fixes the element type; the two bare braces after it are then converted to it.
  for (const auto& [name, number] :
       {std::pair{"low", 1}, {"medium", 2}, {"high", 3}}) {
    const json send = {
        {"address", kFakeAddress}, {"amount", "0.1"}, {"priority", name}};
    EXPECT_EQ(Request("POST", "/api/wallet/send", send.dump(), token).status,
              200);
    EXPECT_EQ(backend_.LastParams("transfer")["priority"], number) << name;
  }
}

// The fake backend has two transfers by default, a pending one sent and a confirmed one received,
// and the pending one must come first.
TEST_F(HttpApiTest, TransactionsNewestFirstWithinTheLimit) {
  const std::string token = NewToken();
  const Reply all =
      Request("GET", "/api/wallet/transactions?limit=20", "", token);
  ASSERT_EQ(all.status, 200);
  ASSERT_EQ(all.body.size(), 2u);
  EXPECT_EQ(all.body[0]["txid"], "22");
  EXPECT_EQ(all.body[0]["type"], "send");
  EXPECT_EQ(all.body[0]["status"], "pending");
  EXPECT_EQ(all.body[1]["type"], "receive");
  EXPECT_EQ(all.body[1]["status"], "confirmed");
  EXPECT_EQ(all.body[1]["amount"], "10");
  EXPECT_EQ(all.body[1]["created_at"], "2026-12-16T22:36:29Z");
  // A limit above the number of transfers gives what there is, and one with too many digits for 64
  // bits is taken as very large, not refused. Zero, negative, fractional and non-numeric limits
  // are 400s. With no limit given, both transfers are returned.
  const struct {
    const char* query;
    int status;
    std::size_t size;
  } limits[] = {
      {"?limit=1", 200, 1},    {"", 200, 2},
      {"?limit=1000", 200, 2}, {"?limit=99999999999999999999999", 200, 2},
      {"?limit=0", 400, 0},    {"?limit=-1", 400, 0},
      {"?limit=abc", 400, 0},  {"?limit=1.5", 400, 0},
  };
  for (const auto& l : limits) {
    const Reply reply = Request(
        "GET", std::string("/api/wallet/transactions") + l.query, "", token);
    EXPECT_EQ(reply.status, l.status) << l.query;
    if (l.status == 200) {
      EXPECT_EQ(reply.body.size(), l.size) << l.query;
    } else {
      EXPECT_TRUE(reply.body.contains("error")) << l.query;
    }
  }
}

TEST_F(HttpApiTest, PriceOnlyWhenConfigured) {
  const std::string token = NewToken();
  EXPECT_FALSE(Request("GET", "/api/wallet/balance", "", token)
                   .body.contains("price_usd"));
  // The operations object is replaced below, and the running HttpApi refers to it, so the server
  // has to stop first. The token stays good because sessions_ is left as it is.
  Stop();
  OperationsOptions priced;
  // The same price twice: 150.25 dollars times 10^12 as an integer, and as a floating-point
  // number.
  priced.price_atomic = 150250000000000ULL;
  priced.price_usd = 150.25;
  operations_ = std::make_unique<WalletOperations>(backend_, *sessions_,
                                                   *payments_, priced);
  HttpApiOptions options;
  Start(options);
  const Reply reply = Request("GET", "/api/wallet/balance", "", token);
  EXPECT_EQ(reply.body["price_usd"], 150.25);
  // 10.5 XMR at 150.25 is 1577.625 dollars, and the half cent is rounded up.
  EXPECT_EQ(reply.body["balance_usd"], "1577.63");
}

TEST_F(HttpApiTest, FeeEstimateIsLeftOutWhenTheDaemonFails) {
  // The fee estimate comes from the daemon, but the balance from the wallet. Losing the first
  // leaves out one member and must not turn the balance into an error.
  backend_.SetDaemonMethod("get_fee_estimate", [](const json&) {
    return RpcResult::NoAnswer("daemon down");
  });
  const std::string token = NewToken();
  const Reply reply = Request("GET", "/api/wallet/balance", "", token);
  EXPECT_EQ(reply.status, 200);
  EXPECT_FALSE(
      reply.body.contains("estimated_fee"));  // the page then assumes 0.0001
}

// The same seed restored twice gives two wallets with different ids and two sessions, so a restore
// does not reveal or reuse a wallet that exists already.
TEST_F(HttpApiTest, RestoreNormalizesTheSeedAndMakesANewWalletEachTime) {
  std::string seed = kFakeSeed;
  // With a capital first letter and a run of blanks, a tab and a newline for the first space, the
  // wallet RPC must still receive the seed in lower case with single spaces.
  seed[0] = 'A';  // case and spacing as typed
  seed.replace(seed.find(' '), 1, " \t\n ");
  const json request = {{"seed", seed}, {"password", kPassword}};
  const Reply first = Request("POST", "/api/auth/restore", request.dump());
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(backend_.LastParams("restore_deterministic_wallet")["seed"],
            kFakeSeed);
  // The seed is returned when a wallet is created, not when the user has just typed it in.
  EXPECT_FALSE(first.body.contains("seed"));
  const Reply second = Request("POST", "/api/auth/restore", request.dump());
  ASSERT_EQ(second.status, 200);
  EXPECT_NE(first.body["wallet_id"], second.body["wallet_id"]);
  EXPECT_TRUE(
      backend_.Welcomed().empty());  // start coins go to new wallets only
  EXPECT_EQ(
      Request("GET", "/api/wallet/address", "", first.body["token"]).status,
      200);
}

TEST_F(HttpApiTest, RestoreTakesAnySpacingTwentyFourWordsAndAStart) {
  // A block an hour from 2024-01-01, 1000 blocks (to 2024-02-11).
  constexpr std::int64_t kFirstBlock = 1704067200;
  backend_.SetDaemonMethod("get_info", [](const json&) {
    return RpcResult::Answer({{"height", 1000}});
  });
  // Block h is stamped h hours after the first, so an expected height is simply the hours that
  // have passed.
  backend_.SetDaemonMethod("get_block_header_by_height", [](const json& p) {
    const std::uint64_t h = p.value("height", std::uint64_t{0});
    return RpcResult::Answer(
        {{"block_header", {{"timestamp", kFirstBlock + 3600 * h}}}});
  });
  std::string words = kFakeSeed;
  // Cuts the last of the 25 words; the service takes a seed of 24 words as well and passes it on
  // without adding one.
  const std::string twenty_four = words.substr(0, words.rfind(' '));
  // Each ASCII space becomes U+3000, which is three bytes in UTF-8, so splitting on single-byte
  // blanks would find one long word.
  std::string ideographic;
  for (const char c : twenty_four)
    ideographic += c == ' ' ? std::string("\u3000") : std::string(1, c);
  // The dates work out like this. For 2024-01 the start is 2023-12-25, before block 0, so 0. For
  // 2024-02 it is 2024-01-25, 24 days of 24 blocks, so 576. For 2024-03 it is 2024-02-23, 53 days
  // or 1272 blocks, past the end, so 999, the last of 1000 blocks.
  const struct {
    json extra;
    std::string seed;
    std::string words;  // as the wallet RPC gets them
    // Without a value, the RPC call must not contain restore_height at all, rather than hold a 0
    // or a null.
    std::optional<std::uint64_t> height;
  } cases[] = {
      {json::object(), kFakeSeed, kFakeSeed, std::nullopt},
      {json::object(), twenty_four, twenty_four, std::nullopt},
      {json::object(), "\u3000" + ideographic + "\u00a0", twenty_four,
       std::nullopt},
      {{{"restore_height", 250}}, kFakeSeed, kFakeSeed, 250},
      // A month's first day less a week: before the first block; 24 days
      // into the chain; after its last block.
      {{{"restore_date", "2024-01"}}, kFakeSeed, kFakeSeed, 0},
      {{{"restore_date", "2024-02"}}, kFakeSeed, kFakeSeed, 576},
      {{{"restore_date", "2024-03"}}, kFakeSeed, kFakeSeed, 999},
  };
  for (const auto& c : cases) {
    json request = {{"seed", c.seed}, {"password", kPassword}};
    // Adds the row's extra members to the seed and password; an empty object changes nothing.
    request.update(c.extra);
    const Reply reply = Request("POST", "/api/auth/restore", request.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    const json made = backend_.LastParams("restore_deterministic_wallet");
    EXPECT_EQ(made["seed"], c.words);
    if (c.height) {
      EXPECT_EQ(made["restore_height"], *c.height) << request;
    } else {
      EXPECT_FALSE(made.contains("restore_height")) << request;
    }
  }
}

// The wallet RPC's refusal becomes a message of the service's own, without the RPC's text, and no
// session is left behind for a wallet that was not made.
TEST_F(HttpApiTest, RefusedSeedIsA400) {
  backend_.RefuseSeeds(
      RpcResult::Error(-1, "Electrum-style word list failed verification"));
  const json request = {{"seed", kFakeSeed}, {"password", kPassword}};
  const Reply reply = Request("POST", "/api/auth/restore", request.dump());
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body["error"], "This is not a valid Monero seed");
  EXPECT_EQ(sessions_->Count(), 0);
}

// Makes one RPC method fail at a time and checks the status and the exact words shown to the user.
// What matters most is whether money may have moved. A transfer is made unrelayed, so a timeout
// there can promise that nothing was sent (503). A timeout in relay_tx leaves the outcome open, so
// the answer is a 409 that warns against paying again. Answers that lack an expected member are
// 502s.
TEST_F(HttpApiTest, RpcFailuresBecomeHonestAnswers) {
  const std::string token = NewToken();
  const json send = {
      {"address", kFakeAddress}, {"amount", "1"}, {"priority", "low"}};
  const struct {
    const char* method;  // the RPC method that fails
    RpcResult failure;
    const char* path;
    int status;
    const char* error;
  } cases[] = {
      {"transfer", RpcResult::Error(-17, "not enough money"),
       "/api/wallet/send", 422,
       "Not enough unlocked money for this amount and its fee (about 0.000044 "
       "XMR). 0.5 XMR is still locked; it can be spent in about 20 minutes (10 "
       "blocks)."},
      {"transfer", RpcResult::Error(-19, "not enough outputs"),
       "/api/wallet/send", 422,
       "The chain has too few outputs for a private transaction yet. Try again "
       "in a few minutes."},
      {"transfer", RpcResult::Error(-38, "no connection to daemon"),
       "/api/wallet/send", 503,
       "The wallet service cannot reach the Monero network. Nothing was sent; "
       "try again later."},
      {"transfer", RpcResult::NoAnswer("timed out"), "/api/wallet/send", 503,
       "The Monero network did not answer in time. Nothing was sent; try again "
       "in a moment."},
      {"relay_tx", RpcResult::Error(-4, "tx was rejected: double spend"),
       "/api/wallet/send", 422,
       "Some of this money was already spent by another copy of this wallet "
       "(restored from the same seed elsewhere). Nothing was sent; wait a "
       "minute for the balance to catch up, then try again."},
      {"relay_tx", RpcResult::NoAnswer("timed out"), "/api/wallet/send", 409,
       "This payment's outcome is not known yet: the Monero network is slow to "
       "answer. It may still go through. Do not pay again; ask again with the "
       "same payment key, or check your transactions."},
      {"validate_address", RpcResult::Error(-1, "boom"), "/api/wallet/send",
       422,
       "Monero could not make this payment. Nothing was sent; try a smaller "
       "amount, or wait until all of your money is unlocked."},
      {"get_balance", RpcResult::NoAnswer("timed out"), "/api/wallet/balance",
       503, "The wallet did not answer in time. Try again in a moment."},
      {"get_balance", RpcResult::Answer({{"balance", "12"}}),
       "/api/wallet/balance", 502,
       "The wallet gave an unexpected answer to get_balance"},
      {"get_address", RpcResult::Error(-13, "No wallet file"),
       "/api/wallet/address", 502,
       "The wallet service could not complete this request. Try again later."},
      {"get_transfers", RpcResult::NoAnswer("gone"), "/api/wallet/transactions",
       503, "The wallet did not answer in time. Try again in a moment."},
      {"create_address", RpcResult::Answer({{"address_index", 1}}),
       "/api/wallet/generate-address", 502,
       "The wallet gave an unexpected answer to create_address"},
  };
  FakeWalletBackend
      defaults;  // each method's normal handler, put back after its case
  for (const auto& c : cases) {
    // The handler holds a reference to the table's row, which lives as long as the test, and it is
    // replaced at the end of this pass.
    backend_.SetWalletMethod(c.method, [&c](const json&) { return c.failure; });
    // The path decides the body: send and generate-address need one, while the others get an empty
    // string, which also makes them GETs below.
    const std::string body =
        std::string(c.path) == "/api/wallet/send" ? send.dump()
        : std::string(c.path) == "/api/wallet/generate-address"
            ? json{{"label", "primary"}}.dump()
            : std::string();
    const Reply reply =
        Request(body.empty() ? "GET" : "POST", c.path, body, token);
    EXPECT_EQ(reply.status, c.status) << c.method << ' ' << reply.body;
    EXPECT_EQ(reply.body["error"], c.error) << c.method;
    // Without this the next row would still meet this row's failure. For example, a failing
    // transfer would hide the relay_tx cases, which come after it in the same payment.
    backend_.SetWalletMethod(c.method, defaults.WalletMethod(c.method));
  }
}

// Sends bad requests with a good token and then checks that the backend and the store are as
// before.
TEST_F(HttpApiTest, BadInputIsRefusedAndChangesNothing) {
  const std::string token = NewToken();
  // Taken after NewToken(), which has itself made a wallet.
  const std::size_t wallets = backend_.Wallets().size();
  const std::string address = kFakeAddress;
  // The three bodies refused as text differ in kind: bytes that cannot occur in UTF-8 (ff fe), an
  // overlong form of "/" (c0 af) and a surrogate code point, U+D800 (ed a0 80). The amount 10.5
  // equals the whole balance, but only 10 of it is unlocked, so it is refused too.
  const struct {
    const char* path;
    std::string body;
    const char* error;  // empty: any error text
  } cases[] = {
      // Bodies that are not a JSON object.
      {"/api/wallet/send", "", "The request body must be a JSON object"},
      {"/api/wallet/send", "[1]", "The request body must be a JSON object"},
      {"/api/wallet/send",
       "{\"address\":", "The request body must be a JSON object"},
      {"/api/wallet/send", "{\"address\": \"\xff\xfe\"}",
       "The request body is not UTF-8 text"},
      {"/api/wallet/send", "{\"address\": \"\xc0\xaf\"}",
       "The request body is not UTF-8 text"},
      {"/api/wallet/send", "{\"address\": \"\xed\xa0\x80\"}",
       "The request body is not UTF-8 text"},
      // Members of the wrong type or missing.
      {"/api/wallet/send",
       json{{"address", address}, {"amount", 1.5}, {"priority", "low"}}.dump(),
       "The request needs \"amount\" as text"},
      {"/api/wallet/send",
       json{{"address", 4}, {"amount", "1"}, {"priority", "low"}}.dump(),
       "The request needs \"address\" as text"},
      {"/api/wallet/send", json{{"address", address}, {"amount", "1"}}.dump(),
       "The request needs \"priority\" as text"},
      {"/api/wallet/send",
       json{{"address", address}, {"amount", "1"}, {"priority", nullptr}}
           .dump(),
       "The request needs \"priority\" as text"},
      // Priorities the page does not offer.
      {"/api/wallet/send",
       json{{"address", address}, {"amount", "1"}, {"priority", "4"}}.dump(),
       "The priority must be low, medium or high"},
      {"/api/wallet/send",
       json{{"address", address}, {"amount", "1"}, {"priority", "HIGH"}}.dump(),
       "The priority must be low, medium or high"},
      // Amounts: odd, huge, zero, more than is unlocked.
      {"/api/wallet/send",
       json{{"address", address}, {"amount", "1e3"}, {"priority", "low"}}
           .dump(),
       "The amount must be a plain decimal number, such as 0.25"},
      {"/api/wallet/send",
       json{{"address", address}, {"amount", "-1"}, {"priority", "low"}}.dump(),
       "The amount must be a plain decimal number, such as 0.25"},
      {"/api/wallet/send",
       json{{"address", address},
            {"amount", "0.0000000000001"},
            {"priority", "low"}}
           .dump(),
       "The amount has more than 12 decimals"},
      {"/api/wallet/send",
       json{{"address", address},
            {"amount", "99999999999999999999"},
            {"priority", "low"}}
           .dump(),
       "The amount is too large"},
      {"/api/wallet/send",
       json{{"address", address}, {"amount", "0.0"}, {"priority", "low"}}
           .dump(),
       "The amount must be above 0"},
      {"/api/wallet/send",
       json{{"address", address}, {"amount", "10.5"}, {"priority", "low"}}
           .dump(),
       "Not enough unlocked money for this amount and its fee (about 0.000044 "
       "XMR). 0.5 XMR is still locked; it can be spent in about 20 minutes (10 "
       "blocks)."},
      {"/api/wallet/send",
       json{{"address", address}, {"all", "yes"}, {"priority", "low"}}.dump(),
       "The request's \"all\" must be true or false"},
      // Addresses.
      {"/api/wallet/send",
       json{{"address", "5" + std::string(94, 'A')},
            {"amount", "1"},
            {"priority", "low"}}
           .dump(),
       "Invalid address"},
      {"/api/wallet/send",
       json{{"address", std::string(300, '4')},
            {"amount", "1"},
            {"priority", "low"}}
           .dump(),
       "Invalid address"},
      // Create, restore and generate address.
      {"/api/auth/create", json{{"password", 12345678}}.dump(),
       "The request needs \"password\" as text"},
      {"/api/auth/create", json{{"password", "short"}}.dump(),
       "The password must have 8 to 1024 bytes"},
      {"/api/auth/restore",
       json{{"seed", "abbey ability"}, {"password", kPassword}}.dump(),
       "The seed must be 24 or 25 words"},
      {"/api/auth/restore",
       json{
           {"seed", kFakeSeed}, {"password", kPassword}, {"restore_height", -1}}
           .dump(),
       "The restore height must be a whole number of 0 or more"},
      {"/api/auth/restore",
       json{{"seed", kFakeSeed},
            {"password", kPassword},
            {"restore_height", "100"}}
           .dump(),
       "The restore height must be a whole number of 0 or more"},
      {"/api/auth/restore",
       json{{"seed", kFakeSeed},
            {"password", kPassword},
            {"restore_date", "2013-12"}}
           .dump(),
       "The restore date must be a month such as 2024-05, from 2014 on"},
      {"/api/auth/restore",
       json{{"seed", kFakeSeed},
            {"password", kPassword},
            {"restore_height", 5},
            {"restore_date", "2024-05"}}
           .dump(),
       "The request may have a restore height or a date, not both"},
      {"/api/auth/restore",
       json{{"seed", json::array()}, {"password", kPassword}}.dump(),
       "The request needs \"seed\" as text"},
      {"/api/auth/restore", json{{"seed", kFakeSeed}}.dump(),
       "The request needs \"password\" as text"},
      {"/api/wallet/generate-address", json{{"label", true}}.dump(),
       "The request needs \"label\" as text"},
  };
  for (const auto& c : cases) {
    const Reply reply = Request("POST", c.path, c.body, token);
    // Any status from 400 to 499 will do here, apart from 401, which would tell the page that its
    // session is gone although the token is good. The message has to match exactly.
    EXPECT_EQ(reply.status / 100, 4) << c.path << ' ' << c.body;
    EXPECT_NE(reply.status, 401) << c.path << ' ' << c.body;
    EXPECT_EQ(reply.body.value("error", ""), c.error)
        << c.path << ' ' << c.body;
  }
  // Even the amounts that are too large for the wallet are refused before a transfer is tried.
  EXPECT_EQ(CountCalls("transfer"), 0u);
  EXPECT_EQ(CountCalls("create_address"), 0u);
  EXPECT_EQ(backend_.Wallets().size(), wallets);
  // The one session is that of NewToken(); the refused creates and restores added none.
  EXPECT_EQ(sessions_->Count(), 1);
}

TEST_F(HttpApiTest, UnauthorizedOnlyForAMissingUnknownOrExpiredToken) {
  const std::string token = NewToken();
  const std::string expiring = NewToken();
  // Changes one digit to another hex digit, so the result has the right length and alphabet and
  // can be refused only because no session has it.
  std::string unknown = token;
  unknown[10] = unknown[10] == 'a' ? 'b' : 'a';
  const struct {
    const char* method;
    const char* path;
  } routes[] = {
      {"GET", "/api/wallet/balance"},
      {"GET", "/api/wallet/address"},
      {"GET", "/api/wallet/transactions?limit=20"},
      {"GET", "/api/swap/coins"},
      {"POST", "/api/wallet/generate-address"},
      {"POST", "/api/wallet/send"},
      {"POST", "/api/swap/create"},
  };
  // No header, text of the wrong form, a well-formed token that was not issued, and a real one
  // with a digit too many.
  const std::string bad_tokens[] = {"", "not-a-token", unknown, token + "0"};
  for (const auto& r : routes) {
    for (const auto& bad : bad_tokens) {
      // The body "{}" lacks what the POST routes need, so a 401 here also shows that the token is
      // checked before the body's members.
      const Reply reply = Request(r.method, r.path, "{}", bad);
      EXPECT_EQ(reply.status, 401) << r.path << " with \"" << bad << '"';
      EXPECT_TRUE(reply.body.contains("error"));
    }
    // Another scheme than Bearer is no token either.
    EXPECT_EQ(Request(r.method, r.path, "{}", "",
                      {{"Authorization", "Basic " + token}})
                  .status,
              401);
  }
  // Used every day, one session stays; the other expires after 30 days unused.
  for (int day = 0; day < 31; ++day) {
    now_ += kDay;
    ASSERT_EQ(Request("GET", "/api/wallet/balance", "", token).status, 200)
        << day;
  }
  EXPECT_EQ(Request("GET", "/api/wallet/balance", "", expiring).status, 401);
  // Create and restore never answer 401, whatever they carry.
  EXPECT_EQ(Request("POST", "/api/auth/create",
                    json{{"password", kPassword}}.dump(), unknown)
                .status,
            200);
}

TEST_F(HttpApiTest, CorsForThePageOriginsAndConfiguredOnes) {
  const std::string token = NewToken();
  // The page's two built-in origins and the one that Start() adds as an extra origin must be
  // treated alike.
  for (const char* origin : {"kestran://localhost", "http://kestran.localhost",
                             "https://wallet.example.org"}) {
    // Sent without a token, as browsers send preflights without credentials; it must still
    // succeed.
    const Reply preflight = Request(
        "OPTIONS", "/api/wallet/balance", "", "",
        {{"Origin", origin},
         {"Access-Control-Request-Method", "GET"},
         {"Access-Control-Request-Headers", "authorization,content-type"}});
    EXPECT_EQ(preflight.status / 100, 2) << origin;
    EXPECT_EQ(preflight.Header("Access-Control-Allow-Origin"), origin);
    EXPECT_NE(preflight.Header("Access-Control-Allow-Methods").find("POST"),
              std::string::npos);
    const std::string allowed =
        preflight.Header("Access-Control-Allow-Headers");
    EXPECT_NE(allowed.find("Authorization"), std::string::npos);
    EXPECT_NE(allowed.find("Content-Type"), std::string::npos);
    // Answers, the error answers included, allow the origin too.
    const struct {
      const char* method;
      const char* path;
      std::string token;
      int status;
    } answers[] = {
        {"GET", "/api/wallet/balance", token, 200},
        {"POST", "/api/auth/create", "", 400},
        {"GET", "/api/wallet/balance", "", 401},
        {"GET", "/api/nothing", token, 404},
        {"POST", "/api/swap/create", token, 422},
    };
    for (const auto& a : answers) {
      // With "{}" as the body, the create row fails for want of a password, so this loop makes no
      // wallets. Without the CORS header on errors, the page's script could not read why a request
      // failed.
      const Reply reply =
          Request(a.method, a.path, "{}", a.token, {{"Origin", origin}});
      EXPECT_EQ(reply.status, a.status) << a.path;
      EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), origin) << a.path;
    }
  }
  // Another web page's origin may neither ask nor act.
  const std::size_t wallets = backend_.Wallets().size();
  // The POST is otherwise a valid create, so the 403 and the unchanged number of wallets show that
  // the origin is checked before the work is done, not just left out of the answer's headers.
  for (const char* method : {"OPTIONS", "POST"}) {
    const Reply reply = Request(method, "/api/auth/create",
                                json{{"password", kPassword}}.dump(), "",
                                {{"Origin", "https://evil.example"}});
    EXPECT_EQ(reply.status, 403) << method;
    EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), "") << method;
  }
  EXPECT_EQ(backend_.Wallets().size(), wallets);
}

TEST_F(HttpApiTest, BodiesAreCapped) {
  const std::string token = NewToken();
  // 70 * 1024 is 71680 bytes, above the default cap of 65536. The length is declared honestly
  // here; other framings are tested on raw sockets.
  const json big = {{"label", std::string(70 * 1024, 'x')}};
  const Reply reply =
      Request("POST", "/api/wallet/generate-address", big.dump(), token,
              {{"Origin", "kestran://localhost"}});
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body.value("error", ""), "The request body is too large");
  EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), "kestran://localhost");
  EXPECT_EQ(CountCalls("create_address"), 0u);
}

// Creating and restoring draw on one allowance: one of each uses up the limit of 2, and then both
// are refused.
TEST_F(HttpApiTest, NewWalletsAreRateLimitedPerClient) {
  Stop();
  HttpApiOptions options;
  options.wallets_per_client = 2;
  options.wallet_window_seconds = 3600;
  Start(options);
  const std::string create = json{{"password", kPassword}}.dump();
  const std::string restore =
      json{{"seed", kFakeSeed}, {"password", kPassword}}.dump();
  EXPECT_EQ(Request("POST", "/api/auth/create", create).status, 200);
  EXPECT_EQ(Request("POST", "/api/auth/restore", restore).status, 200);
  const std::size_t wallets = backend_.Wallets().size();
  for (const std::string& body : {create, restore}) {
    const Reply refused = Request(
        "POST", body == create ? "/api/auth/create" : "/api/auth/restore",
        body);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body.value("error", ""),
              "Too many new wallets from here. Try again later.");
  }
  EXPECT_EQ(backend_.Wallets().size(), wallets);
  // The clock stood still until now, so both wallets were made exactly 3600 seconds ago. That is
  // already outside the window, which means a count lapses at its full length and not a second
  // later.
  now_ += 3600;
  EXPECT_EQ(Request("POST", "/api/auth/create", create).status, 200);
}

// Replaces the HttpApi while the session store stays open, so tokens must live in the store and
// not in the server object.
TEST_F(HttpApiTest, SessionsOutliveTheServer) {
  const std::string token = NewToken();
  Stop();
  HttpApiOptions options;
  Start(options);
  EXPECT_EQ(Request("GET", "/api/wallet/address", "", token).status, 200);
}

// A body that httplib would read without a cap, or decode, is refused from
// its headers: nothing of it is read, the token is not looked at (a wrong one
// would be a 401), and the connection ends with the answer.
TEST_F(HttpApiTest, BodiesAreRefusedByTheirFramingBeforeAnyIsRead) {
  // Ends without the blank line, so that each row can add its own framing headers.
  const std::string head =
      "POST /api/wallet/send HTTP/1.1\r\nHost: x\r\n"
      "Origin: kestran://localhost\r\nAuthorization: Bearer wrong\r\n";
  // 65537 is 64 * 1024 + 1, the smallest length refused. Twenty nines exceed the largest 64-bit
  // number, about 1.8 * 10^19, yet must count as too large (413) and not as malformed (400). With
  // both a chunked encoding and a length, the encoding decides.
  const struct {
    const char* name;
    std::string headers;
    int status;
  } rows[] = {
      {"chunked", "Transfer-Encoding: chunked\r\n", 411},
      {"chunked with a length",
       "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", 411},
      {"gzip", "Content-Encoding: gzip\r\nContent-Length: 20\r\n", 415},
      {"deflate", "Content-Encoding: deflate\r\nContent-Length: 20\r\n", 415},
      {"brotli", "Content-Encoding: br\r\nContent-Length: 20\r\n", 415},
      {"no length", "", 411},
      {"a terabyte", "Content-Length: 1000000000000\r\n", 413},
      {"one byte over", "Content-Length: 65537\r\n", 413},
      {"twenty digits", "Content-Length: 99999999999999999999\r\n", 413},
      {"two lengths", "Content-Length: 5\r\nContent-Length: 6\r\n", 400},
      {"not a number", "Content-Length: 5x\r\n", 400},
  };
  for (const auto& row : rows) {
    // The body promised never comes: an answer means none of it was awaited.
    const RawAnswer answer = Raw(port_, head + row.headers + "\r\n");
    EXPECT_EQ(answer.status, row.status) << row.name << "\n" << answer.text;
    // Closing is needed as well as answering: body bytes arriving later on a connection kept open
    // would be read as the start of another request.
    EXPECT_TRUE(answer.closed) << row.name;
    // Far below the 5 seconds that Raw() waits, so an answer given only after some timeout would
    // be noticed.
    EXPECT_LT(answer.took.count(), 2000) << row.name;
    EXPECT_EQ(answer.Count("Access-Control-Allow-Origin"), 1) << row.name;
  }
  EXPECT_EQ(CountCalls("transfer"), 0u);
}

// Each answer has one set of CORS headers (a browser refuses two), and a
// known path with another method is a 405 that says which method it takes.
TEST_F(HttpApiTest, WrongMethodsAnd404sCarryOneCorsSet) {
  // The rows carry no token, so the method and the path are judged before the session: a PUT to
  // the balance is a 405, not a 401.
  const struct {
    const char* method;
    const char* path;
    int status;
    const char* allow;
  } rows[] = {
      {"PUT", "/api/wallet/balance", 405, "GET, OPTIONS"},
      {"DELETE", "/api/wallet/balance", 405, "GET, OPTIONS"},
      {"GET", "/api/auth/create", 405, "POST, OPTIONS"},
      {"GET", "/api/auth/logout", 405, "POST, OPTIONS"},
      {"POST", "/api/wallet/transactions", 405, "GET, OPTIONS"},
      {"GET", "/api/nothing", 404, ""},
      {"POST", "/api/nothing", 404, ""},
  };
  for (const auto& row : rows) {
    // Raw() is used for the methods Request() cannot send and because duplicate headers have to be
    // counted. The length of 2 matches "{}", and "Connection: close" ends the read as soon as the
    // answer is out.
    const RawAnswer answer =
        Raw(port_, std::string(row.method) + " " + row.path +
                       " HTTP/1.1\r\nHost: x\r\nOrigin: kestran://localhost"
                       "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    const std::string name = std::string(row.method) + " " + row.path;
    EXPECT_EQ(answer.status, row.status) << name << "\n" << answer.text;
    EXPECT_EQ(answer.Count("Access-Control-Allow-Origin"), 1) << name;
    EXPECT_EQ(answer.Count("Vary"), 1) << name;
    // Rows with a method list must have exactly one Allow header, and the 404 rows none.
    EXPECT_EQ(answer.Count("Allow"), *row.allow ? 1 : 0) << name;
    if (*row.allow) {
      EXPECT_NE(answer.text.find(std::string("Allow: ") + row.allow),
                std::string::npos)
          << name;
    }
    EXPECT_NE(answer.text.find("\"error\""), std::string::npos) << name;
  }
}

TEST_F(HttpApiTest, SlowSendersAreCutOffAndAddressesHoldFewConnections) {
  Stop();
  HttpApiOptions options;
  // Three bounds small enough for a test, each met by its own part below from its own loopback
  // address, so that connections left from one part do not count in the next.
  options.connections.request_deadline = std::chrono::milliseconds(1000);
  options.connections.idle = std::chrono::milliseconds(500);
  options.connections.per_address = 2;
  Start(options);
  // A byte every 200 ms would keep httplib's own reading going for ever.
  const int slow = Connect(port_, "127.0.0.2");
  const std::string request = "GET /api/wallet/balance HTTP/1.1\r\n";
  const auto start = std::chrono::steady_clock::now();
  bool cut = false;
  // Sending all 34 bytes at this pace would take almost 7 seconds. The gaps of 200 ms stay below
  // the idle time of 500 ms, so it is the deadline of 1000 ms for the whole request that must cut
  // it off.
  for (std::size_t i = 0; i < request.size() && !cut; ++i) {
    ::send(slow, &request[i], 1, MSG_NOSIGNAL);
    cut = ReadAll(slow, std::chrono::milliseconds(200)).closed;
  }
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(slow);
  EXPECT_TRUE(cut);
  // The deadline of 1000 ms plus room for a busy machine.
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  // An idle connection is closed after its idle time.
  const int idle = Connect(port_, "127.0.0.3");
  EXPECT_TRUE(ReadAll(idle, std::chrono::seconds(3)).closed);
  ::close(idle);
  // Two connections per address; a third is closed at once, while another
  // address is served.
  const int first = Connect(port_, "127.0.0.4");
  const int second = Connect(port_, "127.0.0.4");
  // Workers take connections in no fixed order: the first two hold their
  // places before the third comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int third = Connect(port_, "127.0.0.4");
  // The wait of 400 ms is shorter than the idle time of 500 ms, so a close seen here comes from
  // the cap on connections and not from the third one having been idle.
  const RawAnswer refused = ReadAll(third, std::chrono::milliseconds(400));
  EXPECT_TRUE(refused.closed);
  EXPECT_TRUE(refused.text.empty());
  EXPECT_EQ(Request("GET", "/api/wallet/balance").status, 401);
  for (const int fd : {first, second, third}) ::close(fd);
  // This machine's own address (the desktop program, a local proxy) is not
  // held to the cap: a third connection from it is served.
  const int own[] = {Connect(port_, "127.0.0.1"), Connect(port_, "127.0.0.1"),
                     Connect(port_, "127.0.0.1")};
  const std::string get = "GET /api/wallet/balance HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(own[2], get.data(), get.size(), MSG_NOSIGNAL);
  // The connection is kept alive after the answer, so this reads on until the idle time closes it;
  // the status is what counts.
  const RawAnswer served = ReadAll(own[2], std::chrono::milliseconds(1500));
  EXPECT_EQ(served.status, 401) << served.text;
  for (const int fd : own) ::close(fd);
}

TEST_F(HttpApiTest, OnlyWalletsMadeCountAndProxiesNameTheirClients) {
  Stop();
  HttpApiOptions options;
  // With a limit of 1, a client's second wallet is refused, so the status tells whether two
  // requests were taken for the same client.
  options.wallets_per_client = 1;
  // The address Request() connects from, so its X-Forwarded-For is believed.
  options.trusted_proxies = {"127.0.0.1"};
  Start(options);
  const std::string create = json{{"password", kPassword}}.dump();
  // Creates a wallet as if a proxy had passed on a request with this X-Forwarded-For, and gives
  // the status.
  const auto from = [&](const std::string& forwarded) {
    return Request("POST", "/api/auth/create", create, "",
                   {{"X-Forwarded-For", forwarded}})
        .status;
  };
  // Refusals make nothing, so they count nothing.
  for (const std::string& bad :
       {std::string("{}"), json{{"password", "short"}}.dump(),
        std::string("not json")}) {
    EXPECT_EQ(Request("POST", "/api/auth/create", bad, "",
                      {{"X-Forwarded-For", "198.51.100.1"}})
                  .status,
              400);
  }
  const struct {
    const char* forwarded;
    int status;
  } rows[] = {
      {"198.51.100.1", 200},
      {"198.51.100.1", 429},
      {"198.51.100.2", 200},  // another client behind the same proxy
      {"203.0.113.9, 198.51.100.2", 429},  // the proxy's word, not the client's
      {"198.51.100.3, 127.0.0.1", 200},    // through the proxy twice
  };
  for (const auto& row : rows)
    EXPECT_EQ(from(row.forwarded), row.status) << row.forwarded;

  // Without a trusted proxy the header is the client's own word: ignored.
  Stop();
  // `options` still holds the limit of 1, as Start() worked on a copy. The new HttpApi has a
  // limiter of its own with no counts, so the first create passes; the second fails despite its
  // different header, since both now count for 127.0.0.1.
  options.trusted_proxies.clear();
  Start(options);
  EXPECT_EQ(from("198.51.100.4"), 200);
  EXPECT_EQ(from("198.51.100.5"), 429);
}

TEST_F(HttpApiTest, LogoutEndsTheSessionAndForgetsItsWallet) {
  const Reply made =
      Request("POST", "/api/auth/create", json{{"password", kPassword}}.dump());
  const std::string token = made.body.value("token", "");
  // A second session, to show that logging out ends one session and leaves the others and their
  // wallets alone.
  const std::string other = NewToken();
  // Run in order against the same store: the token works once, and repeating the logout is then a
  // 401 like any unknown token.
  const struct {
    std::string token;
    int status;
  } rows[] = {
      {"", 401},
      {std::string(64, '0'), 401},
      {token, 200},
      {token, 401},  // once only
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Request("POST", "/api/auth/logout", "{}", row.token).status,
              row.status)
        << row.token;
  }
  EXPECT_EQ(Request("GET", "/api/wallet/balance", "", token).status, 401);
  // Exactly one: the refused logouts, the repeated one included, must not ask the backend to
  // forget anything.
  EXPECT_EQ(CountCalls("forget " + made.body.value("wallet_id", "")), 1u);
  EXPECT_EQ(Request("GET", "/api/wallet/balance", "", other).status, 200);
  EXPECT_EQ(backend_.Wallets().size(), 1u);
}

TEST_F(HttpApiTest, SweepForgetsWalletsWithoutALiveSession) {
  const std::string kept = NewToken();
  const std::string ended = NewToken();
  // One day more than the 30 a session lasts unused.
  now_ += 31 * kDay;  // both expire...
  EXPECT_EQ(Request("GET", "/api/wallet/balance", "", kept).status, 401);
  const std::string live = NewToken();  // ...and a third is new
  // Expiry by itself removes no wallet, not even after a request with the expired token; the two
  // old ones wait for Sweep().
  EXPECT_EQ(backend_.Wallets().size(), 3u);
  // The return value is the number of wallets forgotten, so the second sweep below, with nothing
  // left to end, gives 0.
  EXPECT_EQ(ends_->Sweep(), 2);
  EXPECT_EQ(backend_.Wallets().size(), 1u);
  EXPECT_EQ(Request("GET", "/api/wallet/balance", "", live).status, 200);
  EXPECT_EQ(ends_->Sweep(), 0);
}

// HTTPS is the service's own TLS under the same bounds: it answers, and a
// client that never finishes its handshake is cut off at the deadline.
TEST_F(HttpApiTest, TlsAnswersAndBoundsTheHandshake) {
  const std::string cert = dir_.File("cert.pem");
  const std::string key = dir_.File("key.pem");
  // Makes a self-signed certificate and its key as separate files. -nodes leaves the key
  // unencrypted, so the server can load it without a passphrase. The openssl program must be
  // installed, or the check below ends the test.
  const std::string make =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
      "-nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
      key + " -out " + cert + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  Stop();
  HttpApiOptions options;
  options.tls_cert = cert;
  options.tls_key = key;
  options.connections.request_deadline = std::chrono::milliseconds(1000);
  Start(options);
  httplib::SSLClient client("127.0.0.1", port_);
  // The certificate is self-signed, so no authority vouches for it and verification would refuse
  // the connection.
  client.enable_server_certificate_verification(false);
  client.set_read_timeout(5);
  const httplib::Result result =
      client.Get("/api/wallet/balance", {{"Origin", "kestran://localhost"}});
  ASSERT_TRUE(result);
  // No token is sent, so a 401 with the CORS header shows that the request came through TLS to the
  // ordinary routes.
  EXPECT_EQ(result->status, 401);
  EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"),
            "kestran://localhost");
  // A connection that never says hello.
  const int silent = Connect(port_, "127.0.0.5");
  // Connects but sends nothing, so the handshake cannot start. The limit of 2500 ms leaves room
  // above the deadline of 1000 ms and lies well below the 4 seconds waited.
  const RawAnswer cut = ReadAll(silent, std::chrono::seconds(4));
  ::close(silent);
  EXPECT_TRUE(cut.closed);
  EXPECT_LT(cut.took.count(), 2500);
  // A certificate that does not load is refused at the start.
  options.tls_key = cert;
  std::string error;
  EXPECT_EQ(HttpApi::Create(options, *operations_, *sessions_, *ends_, &error),
            nullptr);
  EXPECT_NE(error.find("TLS"), std::string::npos);
}

// The page splits a seed on JavaScript's white space; so does the service.
TEST_F(HttpApiTest, SeedsSplitOnAnyWhiteSpace) {
  // The last row puts four different blanks between two words, so a run of them must count as one
  // break and not yield empty words.
  const struct {
    const char* name;
    const char* space;
  } rows[] = {
      {"ideographic space", "\u3000"}, {"no-break space", "\u00a0"},
      {"em space", "\u2003"},          {"line separator", "\u2028"},
      {"vertical tab", "\v"},          {"mixed", " \u3000\t\u202f"},
  };
  for (const auto& row : rows) {
    std::string seed;
    std::string word;
    // The space added at the end makes the loop store the last word too, as a word is stored when
    // the blank after it is met.
    for (const char c : std::string(kFakeSeed) + ' ') {
      if (c != ' ') {
        word += c;
        continue;
      }
      // The separator goes before each word but the first, so the seed neither starts nor ends
      // with one.
      seed += (seed.empty() ? "" : row.space) + word;
      word.clear();
    }
    const Reply reply =
        Request("POST", "/api/auth/restore",
                json{{"seed", seed}, {"password", kPassword}}.dump());
    EXPECT_EQ(reply.status, 200) << row.name << ": " << reply.body;
    // Whatever the separator was, the wallet RPC must get the words joined by single ASCII spaces.
    EXPECT_EQ(backend_.LastParams("restore_deterministic_wallet")["seed"],
              kFakeSeed)
        << row.name;
  }
}

}  // namespace
}  // namespace kestran::service
