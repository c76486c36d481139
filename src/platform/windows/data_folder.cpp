/*
 * Asks the shell for the local application data path, appends the identifier and creates that
 * single directory level, giving back the same path whether the directory is new or already
 * existed.
 */
#include "platform/windows/data_folder.h"

// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "platform/windows/win_text.h"

namespace kestran::win {

std::optional<std::wstring> EnsureDataFolder(const std::string& identifier) {
  wchar_t* local = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData,
                                              KF_FLAG_DEFAULT, nullptr, &local);
  if (FAILED(result) || local == nullptr) {
    // The buffer is the caller's to free even on failure; CoTaskMemFree ignores null.
    CoTaskMemFree(local);
    return std::nullopt;
  }
  std::wstring folder = std::wstring(local) + L"\\" + Widen(identifier);
  CoTaskMemFree(local);
  if (!CreateDirectoryW(folder.c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace kestran::win
