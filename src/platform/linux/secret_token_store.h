// The token store on Linux: one secret in the user's secret service
// (libsecret; GNOME Keyring, KeePassXC and the like), reached asynchronously.
//
// When no secret service is reachable (no session bus, no service), the
// store says so once on stderr and keeps the token in memory for the rest of
// the run, so the page keeps working; the user simply has to sign in again
// after a restart. Other failures (a locked keyring, a refused prompt) are
// reported to the page as errors. Main thread only.
#ifndef KESTRAN_PLATFORM_LINUX_SECRET_TOKEN_STORE_H_
#define KESTRAN_PLATFORM_LINUX_SECRET_TOKEN_STORE_H_

#include <gio/gio.h>

#include <string>

#include "host/memory_token_store.h"
#include "host/token_store.h"

namespace kestran {

class SecretTokenStore : public TokenStore {
 public:
  void Read(ReadDone done) override;
  void Save(std::string token, Done done) override;
  void Remove(Done done) override;

  // True once the store has fallen back to memory.
  bool in_memory() const { return in_memory_; }

 private:
  struct Call;
  static void OnReadDone(GObject*, GAsyncResult* result, gpointer data);
  static void OnSaveDone(GObject*, GAsyncResult* result, gpointer data);
  static void OnRemoveDone(GObject*, GAsyncResult* result, gpointer data);
  // Switches to memory when `error` says the service cannot be reached.
  bool FallBackOn(const GError* error);

  bool in_memory_ = false;
  MemoryTokenStore memory_;
};

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_SECRET_TOKEN_STORE_H_
