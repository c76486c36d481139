#include "host/prefetching_token_store.h"

#include <utility>

namespace kestran {

PrefetchingTokenStore::PrefetchingTokenStore(TokenStore& inner)
    : inner_(inner) {
  // The store behind may answer before Read returns, so every member is
  // set up before the call.
  inner_.Read([this](TokenRead read) { OnEarlyRead(std::move(read)); });
}

void PrefetchingTokenStore::Read(ReadDone done) {
  if (early_usable_) {
    // The first call is a Read: the early read is its answer, now or when
    // it comes. Nothing can have changed the saved token since it started.
    early_usable_ = false;
    Enqueue([this, done = std::move(done)]() mutable {
      TokenRead read = std::move(*early_);
      early_.reset();
      done(std::move(read));
    });
    return;
  }
  Enqueue([this, done = std::move(done)]() mutable {
    inner_.Read(std::move(done));
  });
}

void PrefetchingTokenStore::Save(std::string token, SaveDone done) {
  // From here on the saved token may differ from what the early read found.
  early_usable_ = false;
  Enqueue([this, token = std::move(token), done = std::move(done)]() mutable {
    inner_.Save(std::move(token), std::move(done));
  });
}

void PrefetchingTokenStore::Remove(Done done) {
  early_usable_ = false;
  Enqueue([this, done = std::move(done)]() mutable {
    inner_.Remove(std::move(done));
  });
}

void PrefetchingTokenStore::Enqueue(std::function<void()> call) {
  waiting_.push_back(std::move(call));
  if (!early_out_) Drain();
}

void PrefetchingTokenStore::OnEarlyRead(TokenRead read) {
  early_out_ = false;
  early_ = std::move(read);
  Drain();
  // Once any call has been made the answer can serve no one (a first Read
  // has taken it, or a Save or Remove made it stale): the token stays in
  // memory no longer than needed.
  if (!early_usable_) early_.reset();
}

void PrefetchingTokenStore::Drain() {
  if (draining_) return;  // a call made from inside a completion joins the end
  draining_ = true;
  while (!waiting_.empty()) {
    std::function<void()> call = std::move(waiting_.front());
    waiting_.pop_front();
    call();
  }
  draining_ = false;
}

}  // namespace kestran
