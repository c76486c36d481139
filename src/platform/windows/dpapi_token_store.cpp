#include "platform/windows/dpapi_token_store.h"

// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <cstdio>
#include <vector>

#include "host/identity.h"
#include "platform/windows/win_text.h"

namespace kestran::win {
namespace {

// Mixed into every blob; fixed for the program's life, or saved sessions are
// lost. Not a secret against the user, only a separation from other programs.
constexpr char kEntropy[] = KESTRAN_IDENTIFIER "/session-token/v1";

DATA_BLOB EntropyBlob() {
  DATA_BLOB blob;
  blob.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(kEntropy));
  blob.cbData = sizeof(kEntropy) - 1;
  return blob;
}

// The whole file, or nothing when it does not exist or cannot be read.
std::optional<std::vector<BYTE>> ReadFileBytes(const std::wstring &path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return std::nullopt;
  LARGE_INTEGER size{};
  std::optional<std::vector<BYTE>> bytes;
  // A token blob is a few hundred bytes; anything huge is not ours.
  if (GetFileSizeEx(file, &size) && size.QuadPart <= 1 << 20) {
    std::vector<BYTE> data(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got,
                 nullptr) &&
        got == data.size()) {
      bytes = std::move(data);
    }
  }
  CloseHandle(file);
  return bytes;
}

StoreStatus Failure(const char *what, DWORD code) {
  return StoreStatus::Error(std::string(what) + ": " + DescribeError(code));
}

// Writes `bytes` to a temporary file beside `path` and moves it over `path`
// in one step, so readers see either the old file or the new one.
StoreStatus ReplaceFile(const std::wstring &path, const DATA_BLOB &bytes) {
  const std::wstring temporary = path + L".new";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return Failure("cannot write the token file", GetLastError());
  }
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.pbData, bytes.cbData, &written, nullptr) &&
      written == bytes.cbData && FlushFileBuffers(file);
  const DWORD write_error = GetLastError();
  CloseHandle(file);
  if (!ok) {
    DeleteFileW(temporary.c_str());
    return Failure("cannot write the token file", write_error);
  }
  if (!MoveFileExW(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    return Failure("cannot replace the token file", error);
  }
  return StoreStatus::Ok();
}

} // namespace

DpapiTokenStore::DpapiTokenStore(std::optional<std::wstring> folder) {
  if (folder) {
    blob_path_ = *folder + L"\\" + kBlobName;
  } else {
    std::fprintf(stderr,
                 "token store: no data folder; the session is kept for this "
                 "run only\n");
  }
}

void DpapiTokenStore::Read(ReadDone done) {
  if (!blob_path_)
    return memory_.Read(std::move(done));
  std::optional<std::vector<BYTE>> blob = ReadFileBytes(*blob_path_);
  if (!blob || blob->empty())
    return done({StoreStatus::Ok(), std::nullopt});
  DATA_BLOB in{static_cast<DWORD>(blob->size()), blob->data()};
  DATA_BLOB entropy = EntropyBlob();
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    // Damaged, or protected for another user or machine: the page signs in
    // again, and the next save replaces the blob.
    std::fprintf(stderr, "token store: the saved token cannot be read (%s)\n",
                 DescribeError(GetLastError()).c_str());
    return done({StoreStatus::Ok(), std::nullopt});
  }
  std::string token(reinterpret_cast<const char *>(out.pbData), out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  done({StoreStatus::Ok(), std::move(token)});
}

void DpapiTokenStore::Save(std::string token, Done done) {
  if (!blob_path_)
    return memory_.Save(std::move(token), std::move(done));
  DATA_BLOB in{static_cast<DWORD>(token.size()),
               reinterpret_cast<BYTE *>(token.data())};
  DATA_BLOB entropy = EntropyBlob();
  DATA_BLOB out{};
  const bool protected_ok =
      CryptProtectData(&in, L"Kestran session", &entropy, nullptr, nullptr,
                       CRYPTPROTECT_UI_FORBIDDEN, &out);
  const DWORD error = GetLastError();
  SecureZeroMemory(token.data(), token.size());
  if (!protected_ok)
    return done(Failure("cannot protect the token", error));
  StoreStatus status = ReplaceFile(*blob_path_, out);
  LocalFree(out.pbData);
  done(std::move(status));
}

void DpapiTokenStore::Remove(Done done) {
  if (!blob_path_)
    return memory_.Remove(std::move(done));
  if (!DeleteFileW(blob_path_->c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      return done(Failure("cannot remove the token file", error));
    }
  }
  done(StoreStatus::Ok());
}

} // namespace kestran::win
