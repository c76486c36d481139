// The token store on Windows: the token protected with the data protection
// API in the user's scope (only this user on this machine can unprotect it),
// with an entropy value of the program's own so that another program of the
// same user cannot unprotect the blob without knowing it. The blob lives in
// the data folder as one file, replaced whole on every save, so a crash in
// the middle of a save leaves the old blob or the new one, never half of one.
//
// The token never touches the disk in the clear and is never written to
// stderr. A blob that cannot be unprotected (damaged, or from another user or
// machine) reads as no token. Without a data folder the store keeps the token
// in memory for the run. Main thread only; every operation completes before
// the call returns.
#ifndef KESTRAN_PLATFORM_WINDOWS_DPAPI_TOKEN_STORE_H_
#define KESTRAN_PLATFORM_WINDOWS_DPAPI_TOKEN_STORE_H_

#include <optional>
#include <string>

#include "host/memory_token_store.h"
#include "host/token_store.h"

namespace kestran::win {

class DpapiTokenStore : public TokenStore {
public:
  // `folder`: where the blob lives; empty to keep the token in memory.
  explicit DpapiTokenStore(std::optional<std::wstring> folder);

  void Read(ReadDone done) override;
  void Save(std::string token, Done done) override;
  void Remove(Done done) override;

  // The blob's file name inside the folder.
  static constexpr wchar_t kBlobName[] = L"session-token.bin";

private:
  std::optional<std::wstring> blob_path_;
  MemoryTokenStore memory_;
};

} // namespace kestran::win

#endif // KESTRAN_PLATFORM_WINDOWS_DPAPI_TOKEN_STORE_H_
