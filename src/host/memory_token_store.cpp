#include "host/memory_token_store.h"

#include <utility>

namespace kestran {

void MemoryTokenStore::Read(ReadDone done) {
  done(TokenRead{StoreStatus::Ok(), token_});
}

void MemoryTokenStore::Save(std::string token, SaveDone done) {
  token_ = std::move(token);
  done(TokenSaved{StoreStatus::Ok(), false});
}

void MemoryTokenStore::Remove(Done done) {
  token_.reset();
  done(StoreStatus::Ok());
}

}  // namespace kestran
