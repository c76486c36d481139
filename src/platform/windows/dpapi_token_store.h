// The token store on Windows: the token protected with the data protection
// API in the user's scope (only this user on this machine can unprotect it),
// with an entropy value of the program's own so that another program of the
// same user cannot unprotect the blob without knowing it. The blob lives in
// the data folder as one file, replaced whole on every save, so a crash in
// the middle of a save leaves the old blob or the new one, never half of one.
//
// The token never touches the disk in the clear and is never written to
// stderr. A blob that cannot be read or unprotected (damaged, locked, or from
// another user or machine) is a read error, never "nothing saved", and it is
// never overwritten or deleted: a save or a removal first moves it aside,
// beside the blob, under a name that says so
// (session-token.unreadable-<UTC time>.bin), so the session in it is kept
// for whoever can still open it. A failed read leaves it in place, so trying
// again can still succeed. Without a data folder the store keeps the token
// in memory for the run and says so on every save (persisted = false). Main
// thread only; every operation completes before the call returns.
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
  void Save(std::string token, SaveDone done) override;
  void Remove(Done done) override;

  // The blob's file name inside the folder.
  static constexpr wchar_t kBlobName[] = L"session-token.bin";
  // How the name of a blob moved aside begins; the UTC time and ".bin"
  // follow, and "-2", "-3", ... before ".bin" when that name is taken.
  static constexpr wchar_t kUnreadablePrefix[] = L"session-token.unreadable-";

 private:
  // Moves an unreadable blob aside; an error when it could not be moved.
  StoreStatus MoveAside();

  std::optional<std::wstring> folder_;
  std::optional<std::wstring> blob_path_;
  MemoryTokenStore memory_;
};

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_DPAPI_TOKEN_STORE_H_
