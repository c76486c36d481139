#include "service/rpc_readiness.h"

#include <thread>

namespace kestran::service {

Readiness WaitUntilAnswering(JsonRpcClient& rpc, const std::string& probe,
                             ChildProcess* process,
                             std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (process != nullptr && !process->Running()) return Readiness::kEnded;
    RpcResult r = rpc.CallWithin(probe, nullptr, std::chrono::seconds(5));
    if (r.kind != RpcResult::Kind::kNoAnswer) return Readiness::kReady;
    if (std::chrono::steady_clock::now() >= deadline)
      return Readiness::kTimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

}  // namespace kestran::service
