// The configuration thread on Windows: a thread with 8 MiB of stack reserved
// (the main thread has the executable's 1 MiB).
#include <process.h>
#include <windows.h>

#include <exception>

#include "platform/host_platform.h"
#include "platform/windows/win_text.h"

namespace kestran {
namespace {

constexpr unsigned kStackBytes = 8 * 1024 * 1024;
constexpr wchar_t kThreadName[] = L"make-generated-config";

// The thread's work: the page to build with, and where the result goes.
struct ConfigJob {
  const PageSource* page;
  ConfigThreadResult* result;
};

unsigned __stdcall BuildConfig(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  ConfigThreadResult* result = job->result;
  HostConfigResult built = BuildHostConfigCatching(*job->page);
  result->config = std::move(built.config);
  result->error = std::move(built.error);
  return 0;
}

// The name only helps debuggers; SetThreadDescription exists from Windows 10
// 1607 on, so it is looked up rather than linked.
void NameThread(HANDLE thread) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set != nullptr) set(thread, kThreadName);
}

}  // namespace

ConfigThreadResult BuildConfigOnThread(const PageSource& page) {
  ConfigThreadResult result;
  ConfigJob job{&page, &result};
  // _beginthreadex rather than CreateThread, so the C runtime's per-thread
  // state is set up for the thread.
  const uintptr_t handle =
      _beginthreadex(nullptr, kStackBytes, BuildConfig, &job,
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    result.thread_failed = true;
    result.error = win::DescribeError(GetLastError());
    return result;
  }
  HANDLE thread = reinterpret_cast<HANDLE>(handle);
  NameThread(thread);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return result;
}

}  // namespace kestran
