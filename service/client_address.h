// Who a request comes from, and which addresses only this machine can reach.
#ifndef KESTRAN_SERVICE_CLIENT_ADDRESS_H_
#define KESTRAN_SERVICE_CLIENT_ADDRESS_H_

#include <set>
#include <string>

namespace kestran::service {

// True for an IP literal in 127.0.0.0/8 or ::1 (brackets allowed), and only
// for those: a name such as "localhost" or "127.attacker.example" is up to
// the resolver, so it is not taken as loopback.
bool IsLoopbackLiteral(const std::string& host);

// The client's address: the connection's peer, unless that peer is one of
// `trusted_proxies`; then the nearest address in X-Forwarded-For (read from
// the right, past the trusted proxies) that is not a trusted proxy. A header
// that a client sent itself is never believed, so a client cannot pose as
// another to the per-client limits.
std::string ClientAddress(const std::string& peer,
                          const std::string& forwarded_for,
                          const std::set<std::string>& trusted_proxies);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_CLIENT_ADDRESS_H_
