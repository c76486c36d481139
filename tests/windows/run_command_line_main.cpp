// Test program: runs the command line held in the file argv[1] (UTF-8) the
// way Windows runs a registered command such as an uninstall entry's
// QuietUninstallString (CreateProcess, no shell), waits for it at most five
// minutes and exits with its exit status (124 when it did not end, 127 when
// it could not be started).
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/windows/win_text.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  std::ifstream file(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)),
                         std::istreambuf_iterator<char>());
  std::wstring command = kestran::win::Widen(text);
  while (!command.empty() &&
         (command.back() == L'\n' || command.back() == L'\r')) {
    command.pop_back();
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return 3;
  }
  CloseHandle(process.hThread);
  DWORD status = 124;
  if (WaitForSingleObject(process.hProcess, 300000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &status);
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
