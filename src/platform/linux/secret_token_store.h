// The token store on Linux: one secret in the user's secret service
// (libsecret; GNOME Keyring, KeePassXC and the like), reached asynchronously.
//
// Calls are carried out one at a time, in the order they were made: the
// secret service answers overlapping calls on one entry in no fixed order
// (two removals may both find the entry, and the second then fails), so each
// call starts only when the one before it has been answered. Every call is
// answered exactly once.
//
// When the secret service cannot be reached at all (no session bus, or no
// service on it), the store says so once on stderr and keeps the token in
// memory for the rest of the run, so the page keeps working; the user simply
// has to sign in again after a restart, and a save then answers that the
// token is not persisted, so that the page can say so. Any other failure (a
// locked keyring, a refused prompt, an error from the service) is reported as
// an error, a failed read included, never as "nothing saved", and the
// keyring stays in use. Main thread only.
#ifndef KESTRAN_PLATFORM_LINUX_SECRET_TOKEN_STORE_H_
#define KESTRAN_PLATFORM_LINUX_SECRET_TOKEN_STORE_H_

#include <gio/gio.h>

#include <deque>
#include <string>

#include "host/memory_token_store.h"
#include "host/token_store.h"

namespace kestran {

class SecretTokenStore : public TokenStore {
 public:
  SecretTokenStore() = default;
  SecretTokenStore(const SecretTokenStore&) = delete;
  SecretTokenStore& operator=(const SecretTokenStore&) = delete;
  // Must not be destroyed while a call is outstanding.
  ~SecretTokenStore() override = default;

  void Read(ReadDone done) override;
  void Save(std::string token, SaveDone done) override;
  void Remove(Done done) override;

  // True once the store has fallen back to memory.
  bool in_memory() const { return in_memory_; }

  // True when `error` means that no secret service can be reached: there is
  // no session bus, or nothing on it provides the service. Errors that the
  // service itself returns are not such a failure.
  static bool ServiceUnreachable(const GError* error);

 private:
  // One call, queued until the calls before it have been answered.
  struct Call {
    enum Kind { kRead, kSave, kRemove } kind;
    ReadDone read_done;
    SaveDone save_done;
    Done done;
    std::string token;  // for a save
  };
  // Starts queued calls until one is outstanding or none is left.
  void Pump();
  void Start(Call& call);
  void Finish(const GError* error, const std::string* secret);
  static void OnReadDone(GObject*, GAsyncResult* result, gpointer data);
  static void OnSaveDone(GObject*, GAsyncResult* result, gpointer data);
  static void OnRemoveDone(GObject*, GAsyncResult* result, gpointer data);
  // Switches to memory when `error` says the service cannot be reached.
  bool FallBackOn(const GError* error);

  std::deque<Call> queue_;  // front() is outstanding while busy_
  bool busy_ = false;
  bool pumping_ = false;
  bool in_memory_ = false;
  MemoryTokenStore memory_;
};

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_SECRET_TOKEN_STORE_H_
