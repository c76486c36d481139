// A token store that keeps the token in this process's memory only. Tests use
// it as a fake; the Linux host falls back to it for one run when no secret
// service is reachable. Completes every operation before the call returns.
#ifndef KESTRAN_HOST_MEMORY_TOKEN_STORE_H_
#define KESTRAN_HOST_MEMORY_TOKEN_STORE_H_

#include <optional>
#include <string>

#include "host/token_store.h"

namespace kestran {

class MemoryTokenStore : public TokenStore {
 public:
  void Read(ReadDone done) override;
  // Answers persisted = false: the token ends with the process.
  void Save(std::string token, SaveDone done) override;
  void Remove(Done done) override;

 private:
  std::optional<std::string> token_;
};

}  // namespace kestran

#endif  // KESTRAN_HOST_MEMORY_TOKEN_STORE_H_
