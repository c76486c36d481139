// Test program: holds the program's instance lock, as a running Kestran
// does, until the file argv[1] exists (at most ten minutes), so that the
// installer's and a second start's handling of a running copy can be tested
// without a web view. Prints "held" once it holds the lock.
#include <windows.h>

#include <cstdio>

#include "platform/windows/instance_names.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HANDLE lock = CreateMutexW(
      nullptr, TRUE,
      kestran::win::InstanceLockName("app.kestran.wallet").c_str());
  if (lock == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  for (int i = 0;
       i < 6000 && GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES;
       ++i) {
    Sleep(100);
  }
  ReleaseMutex(lock);
  CloseHandle(lock);
  return 0;
}
