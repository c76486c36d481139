// The program's per-user data folder on Windows: the known folder for local
// application data joined with the identifier. The web view keeps its profile
// there and the token store its protected blob. Thread-safe.
#ifndef KESTRAN_PLATFORM_WINDOWS_DATA_FOLDER_H_
#define KESTRAN_PLATFORM_WINDOWS_DATA_FOLDER_H_

#include <optional>
#include <string>

namespace kestran::win {

// "<LocalAppData>\<identifier>", created when missing. Empty when the known
// folder cannot be determined or the folder cannot be created; the program
// runs on without it.
std::optional<std::wstring> EnsureDataFolder(const std::string& identifier);

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_DATA_FOLDER_H_
