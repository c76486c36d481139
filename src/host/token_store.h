// The token store: the page's bearer token in the user's protected storage,
// one entry per user. The page reaches it through three asynchronous
// operations; every result is a value, never an exception.
//
// Implementations are used from the main thread only. A completion callback
// runs exactly once, on the main thread, possibly before the call returns.
#ifndef KESTRAN_HOST_TOKEN_STORE_H_
#define KESTRAN_HOST_TOKEN_STORE_H_

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace kestran {

// Outcome of a store operation: success, or a short error text that may be
// shown to the page. The text never contains the token.
class StoreStatus {
 public:
  static StoreStatus Ok() { return StoreStatus(std::nullopt); }
  static StoreStatus Error(std::string message) {
    return StoreStatus(std::move(message));
  }
  bool ok() const { return !error_.has_value(); }
  // Empty when ok().
  std::string message() const { return error_.value_or(""); }

 private:
  explicit StoreStatus(std::optional<std::string> error)
      : error_(std::move(error)) {}
  std::optional<std::string> error_;
};

// A read that failed (status not ok) is not the same as nothing saved (ok,
// no token): the page must not offer to replace a session it could not see.
struct TokenRead {
  StoreStatus status;
  std::optional<std::string> token;  // empty when nothing is saved
};

// A save's outcome. `persisted` tells a token kept in the system's protected
// storage, which outlives the program, from one kept in memory for this run
// only (no secret service, no data folder); the page tells the user so.
struct TokenSaved {
  StoreStatus status;
  bool persisted = false;  // meaningful when status.ok()
};

class TokenStore {
 public:
  using ReadDone = std::function<void(TokenRead)>;
  using SaveDone = std::function<void(TokenSaved)>;
  using Done = std::function<void(StoreStatus)>;

  virtual ~TokenStore() = default;

  // Gives the saved token, or no token when none is saved; an error when
  // the storage could not be read.
  virtual void Read(ReadDone done) = 0;
  // Saves the token in place of any saved one, and says where it is kept.
  virtual void Save(std::string token, SaveDone done) = 0;
  // Deletes the saved token; succeeds when none is saved.
  virtual void Remove(Done done) = 0;
};

}  // namespace kestran

#endif  // KESTRAN_HOST_TOKEN_STORE_H_
