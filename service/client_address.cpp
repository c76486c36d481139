#include "service/client_address.h"

#include <arpa/inet.h>

namespace kestran::service {
namespace {

std::string Trim(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

bool IsLoopbackLiteral(const std::string& host) {
  std::string literal = host;
  if (literal.size() >= 2 && literal.front() == '[' && literal.back() == ']')
    literal = literal.substr(1, literal.size() - 2);
  in_addr v4{};
  // inet_pton takes only the dotted quad, not inet_aton's short forms.
  if (inet_pton(AF_INET, literal.c_str(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, literal.c_str(), &v6) == 1 &&
         IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string ClientAddress(const std::string& peer,
                          const std::string& forwarded_for,
                          const std::set<std::string>& trusted_proxies) {
  if (trusted_proxies.count(peer) == 0) return peer;
  std::string client = peer;
  std::size_t end = forwarded_for.size();
  while (end > 0) {
    const std::size_t comma = forwarded_for.rfind(',', end - 1);
    const std::size_t begin = comma == std::string::npos ? 0 : comma + 1;
    const std::string hop = Trim(forwarded_for.substr(begin, end - begin));
    if (hop.empty()) break;
    client = hop;
    if (trusted_proxies.count(hop) == 0) break;
    if (comma == std::string::npos) break;
    end = comma;
  }
  return client;
}

}  // namespace kestran::service
