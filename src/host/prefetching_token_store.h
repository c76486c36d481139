// A token store in front of another that starts reading the saved token as
// soon as it is made, so that the page's first read, which comes only after
// the web engine has started and loaded the page, finds the answer waiting
// instead of waiting for the protected storage (a keyring lookup may first
// have to start the keyring's daemon).
//
// The page sees exactly the store behind it, in the order it makes its
// calls: the early read answers the first Read only when no Save or Remove
// came before it; every other call goes to the store behind, and calls made
// while the early read is still out wait for it and then go on in the order
// they were made. Main thread only, like every token store; must not be
// destroyed while a call is outstanding.
#ifndef KESTRAN_HOST_PREFETCHING_TOKEN_STORE_H_
#define KESTRAN_HOST_PREFETCHING_TOKEN_STORE_H_

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "host/token_store.h"

namespace kestran {

class PrefetchingTokenStore : public TokenStore {
 public:
  // Starts one Read on `inner`, which must outlive this store.
  explicit PrefetchingTokenStore(TokenStore& inner);
  PrefetchingTokenStore(const PrefetchingTokenStore&) = delete;
  PrefetchingTokenStore& operator=(const PrefetchingTokenStore&) = delete;
  ~PrefetchingTokenStore() override = default;

  void Read(ReadDone done) override;
  void Save(std::string token, SaveDone done) override;
  void Remove(Done done) override;

 private:
  // Runs `call` now, or after the calls still waiting before it.
  void Enqueue(std::function<void()> call);
  void OnEarlyRead(TokenRead read);
  // Runs the waiting calls in order; calls made meanwhile join the end.
  void Drain();

  TokenStore& inner_;
  bool early_out_ = true;     // the early read has not been answered yet
  bool early_usable_ = true;  // no call has been made that it cannot answer
  std::optional<TokenRead> early_;  // its answer, until the first Read takes it
  std::deque<std::function<void()>> waiting_;
  bool draining_ = false;
};

}  // namespace kestran

#endif  // KESTRAN_HOST_PREFETCHING_TOKEN_STORE_H_
