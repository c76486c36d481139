// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking.
// Another program may take it before the caller binds it, so whoever starts
// a process on it retries with a fresh port when the start fails.
#ifndef KESTRAN_SERVICE_LOOPBACK_PORT_H_
#define KESTRAN_SERVICE_LOOPBACK_PORT_H_

#include <string>

namespace kestran::service {

// Returns a free port (1..65535), or 0 with `*error` set.
int FindFreeLoopbackPort(std::string* error);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_LOOPBACK_PORT_H_
