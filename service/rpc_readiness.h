// Waiting, with a bound, until a freshly started Monero process answers its
// RPC.
#ifndef KESTRAN_SERVICE_RPC_READINESS_H_
#define KESTRAN_SERVICE_RPC_READINESS_H_

#include <chrono>
#include <string>

#include "service/child_process.h"
#include "service/json_rpc_client.h"

namespace kestran::service {

enum class Readiness {
  kReady,    // `probe` answered
  kEnded,    // the process ended first (often: its port was taken meanwhile)
  kTimedOut  // no answer within the bound; the process still runs
};

// Calls `probe` on `rpc` every few hundred milliseconds until it answers
// (an RPC error counts as an answer), `process` ends, or `bound` passes.
// `process` may be null (an operator's daemon: only the bound applies).
Readiness WaitUntilAnswering(JsonRpcClient& rpc, const std::string& probe,
                             ChildProcess* process, std::chrono::seconds bound);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_RPC_READINESS_H_
