#include "platform/windows/dpapi_token_store.h"

// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <utility>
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
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy));
  blob.cbData = sizeof(kEntropy) - 1;
  return blob;
}

StoreStatus Failure(const char* what, DWORD code) {
  return StoreStatus::Error(std::string(what) + ": " + DescribeError(code));
}

// What the blob file holds: nothing (no file, or an empty one), a token, or
// bytes that cannot be read or unprotected (`problem` says why).
struct Blob {
  enum class State { kNone, kToken, kUnreadable } state = State::kNone;
  std::string token;
  StoreStatus problem = StoreStatus::Ok();
};

Blob Unreadable(StoreStatus problem) {
  Blob blob;
  blob.state = Blob::State::kUnreadable;
  blob.problem = std::move(problem);
  return blob;
}

// The whole file's bytes, or why they cannot be had; nothing when there is
// no file.
std::optional<std::vector<BYTE>> ReadFileBytes(const std::wstring& path,
                                               StoreStatus* problem) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      *problem = Failure("cannot open the token file", error);
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  std::optional<std::vector<BYTE>> bytes;
  if (!GetFileSizeEx(file, &size)) {
    *problem = Failure("cannot read the token file", GetLastError());
  } else if (size.QuadPart > 1 << 20) {
    // A token blob is a few hundred bytes; anything huge is not ours.
    *problem = StoreStatus::Error("the token file is too large to be ours");
  } else {
    std::vector<BYTE> data(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got,
                 nullptr) &&
        got == data.size()) {
      bytes = std::move(data);
    } else {
      *problem = Failure("cannot read the token file", GetLastError());
    }
  }
  CloseHandle(file);
  return bytes;
}

Blob ReadBlob(const std::wstring& path) {
  StoreStatus problem = StoreStatus::Ok();
  std::optional<std::vector<BYTE>> bytes = ReadFileBytes(path, &problem);
  if (!problem.ok()) return Unreadable(std::move(problem));
  if (!bytes || bytes->empty()) return Blob{};
  DATA_BLOB in{static_cast<DWORD>(bytes->size()), bytes->data()};
  DATA_BLOB entropy = EntropyBlob();
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    // Damaged, or protected for another user or machine.
    return Unreadable(
        Failure("the saved session cannot be unprotected", GetLastError()));
  }
  Blob blob;
  blob.state = Blob::State::kToken;
  blob.token.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return blob;
}

// The time now in UTC as 20261217T101500Z, for names of files moved aside.
std::wstring UtcStamp() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  wchar_t text[32];
  std::swprintf(text, sizeof(text) / sizeof(text[0]),
                L"%04u%02u%02uT%02u%02u%02uZ", unsigned{now.wYear},
                unsigned{now.wMonth}, unsigned{now.wDay}, unsigned{now.wHour},
                unsigned{now.wMinute}, unsigned{now.wSecond});
  return text;
}

// Writes `bytes` to a temporary file beside `path` and moves it over `path`
// in one step, so readers see either the old file or the new one.
StoreStatus ReplaceFile(const std::wstring& path, const DATA_BLOB& bytes) {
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

}  // namespace

DpapiTokenStore::DpapiTokenStore(std::optional<std::wstring> folder)
    : folder_(std::move(folder)) {
  if (folder_) {
    blob_path_ = *folder_ + L"\\" + kBlobName;
  } else {
    std::fprintf(stderr,
                 "token store: no data folder; the session is kept for this "
                 "run only\n");
  }
}

StoreStatus DpapiTokenStore::MoveAside() {
  const std::wstring base = *folder_ + L"\\" + kUnreadablePrefix + UtcStamp();
  DWORD error = ERROR_ALREADY_EXISTS;
  // Two in the same second get numbered names; an existing file is never
  // replaced.
  for (int n = 1; n <= 100 && error == ERROR_ALREADY_EXISTS; ++n) {
    const std::wstring aside =
        base + (n == 1 ? L"" : L"-" + std::to_wstring(n)) + L".bin";
    if (MoveFileExW(blob_path_->c_str(), aside.c_str(),
                    MOVEFILE_WRITE_THROUGH)) {
      std::fprintf(stderr,
                   "token store: the unreadable saved session was kept as "
                   "%s\n",
                   Narrow(aside).c_str());
      return StoreStatus::Ok();
    }
    error = GetLastError();
    if (error == ERROR_FILE_EXISTS) error = ERROR_ALREADY_EXISTS;
  }
  return Failure("cannot move the unreadable token file aside", error);
}

void DpapiTokenStore::Read(ReadDone done) {
  if (!blob_path_) return memory_.Read(std::move(done));
  Blob blob = ReadBlob(*blob_path_);
  switch (blob.state) {
    case Blob::State::kNone:
      return done({StoreStatus::Ok(), std::nullopt});
    case Blob::State::kUnreadable:
      // Left where it is: a later read may succeed (a file that was locked),
      // and a save moves it aside before writing.
      std::fprintf(stderr,
                   "token store: the saved session cannot be read (%s)\n",
                   blob.problem.message().c_str());
      return done({std::move(blob.problem), std::nullopt});
    case Blob::State::kToken:
      break;
  }
  std::optional<std::string> token = std::move(blob.token);
  done({StoreStatus::Ok(), std::move(token)});
}

void DpapiTokenStore::Save(std::string token, SaveDone done) {
  if (!blob_path_) return memory_.Save(std::move(token), std::move(done));
  Blob current = ReadBlob(*blob_path_);
  SecureZeroMemory(current.token.data(), current.token.size());
  if (current.state == Blob::State::kUnreadable) {
    StoreStatus moved = MoveAside();
    if (!moved.ok()) {
      SecureZeroMemory(token.data(), token.size());
      return done({std::move(moved), false});
    }
  }
  DATA_BLOB in{static_cast<DWORD>(token.size()),
               reinterpret_cast<BYTE*>(token.data())};
  DATA_BLOB entropy = EntropyBlob();
  DATA_BLOB out{};
  const bool protected_ok =
      CryptProtectData(&in, L"Kestran session", &entropy, nullptr, nullptr,
                       CRYPTPROTECT_UI_FORBIDDEN, &out);
  const DWORD error = GetLastError();
  SecureZeroMemory(token.data(), token.size());
  if (!protected_ok)
    return done({Failure("cannot protect the token", error), false});
  StoreStatus status = ReplaceFile(*blob_path_, out);
  LocalFree(out.pbData);
  const bool persisted = status.ok();
  done({std::move(status), persisted});
}

void DpapiTokenStore::Remove(Done done) {
  if (!blob_path_) return memory_.Remove(std::move(done));
  Blob current = ReadBlob(*blob_path_);
  SecureZeroMemory(current.token.data(), current.token.size());
  if (current.state == Blob::State::kUnreadable) return done(MoveAside());
  if (!DeleteFileW(blob_path_->c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      return done(Failure("cannot remove the token file", error));
    }
  }
  done(StoreStatus::Ok());
}

}  // namespace kestran::win
