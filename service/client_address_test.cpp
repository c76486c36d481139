#include "service/client_address.h"

#include <gtest/gtest.h>

namespace kestran::service {
namespace {

TEST(ClientAddressTest, LoopbackIsAnIpLiteralOnly) {
  const struct {
    const char* host;
    bool loopback;
  } rows[] = {
      {"127.0.0.1", true},
      {"127.255.255.254", true},
      {"127.1.2.3", true},
      {"::1", true},
      {"[::1]", true},
      {"0:0:0:0:0:0:0:1", true},
      {"127.attacker.example", false},
      {"127.0.0.1.attacker.example", false},
      {"localhost", false},  // the resolver's say
      {"127.1", false},      // inet_aton's short form
      {"128.0.0.1", false},
      {"0.0.0.0", false},
      {"::", false},
      {"::ffff:127.0.0.1", false},
      {"10.0.0.1", false},
      {"", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(IsLoopbackLiteral(row.host), row.loopback) << row.host;
}

TEST(ClientAddressTest, ForwardedForOnlyFromATrustedProxy) {
  const std::set<std::string> proxies = {"10.0.0.2", "10.0.0.3"};
  const struct {
    const char* peer;
    const char* forwarded;
    const char* client;
  } rows[] = {
      {"198.51.100.7", "203.0.113.1", "198.51.100.7"},  // not a proxy
      {"10.0.0.2", "", "10.0.0.2"},                     // nothing forwarded
      {"10.0.0.2", "203.0.113.1", "203.0.113.1"},
      {"10.0.0.2", " 203.0.113.1 ", "203.0.113.1"},
      // The client's own header comes first; the proxy appends the peer.
      {"10.0.0.2", "6.6.6.6, 203.0.113.1", "203.0.113.1"},
      // Through two trusted proxies.
      {"10.0.0.2", "203.0.113.1, 10.0.0.3", "203.0.113.1"},
      {"10.0.0.2", "10.0.0.3", "10.0.0.3"},
      {"10.0.0.2", "203.0.113.1,", "10.0.0.2"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ClientAddress(row.peer, row.forwarded, proxies), row.client)
        << row.peer << " / " << row.forwarded;
  }
}

}  // namespace
}  // namespace kestran::service
