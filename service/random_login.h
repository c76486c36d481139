// Random credentials for one Monero process's RPC (--rpc-login): only the
// service knows them, so that no other local program can drive the daemon
// or a wallet. They are never logged.
#ifndef KESTRAN_SERVICE_RANDOM_LOGIN_H_
#define KESTRAN_SERVICE_RANDOM_LOGIN_H_

#include <cstddef>
#include <string>

namespace kestran::service {

struct RpcLogin {
  std::string user;
  std::string password;
  // "user:password", as --rpc-login and --daemon-login take it.
  std::string Joined() const { return user + ":" + password; }
};

// `bytes` random bytes in lower-case hex; false when the
// system's random source fails.
bool RandomHex(std::size_t bytes, std::string* out);

// A fresh login: 64 random bits of user name, 128 of password, in hex.
// Returns false with `*error` set when the system's randomness fails.
bool MakeRandomLogin(RpcLogin* login, std::string* error);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_RANDOM_LOGIN_H_
