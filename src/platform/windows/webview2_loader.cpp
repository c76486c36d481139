/*
 * Locates the program's folder, loads the WebView2 loader from it and asks that loader for the
 * runtime version. LoadLoader goes step by step and returns at the first failure with an error
 * text. The result starts as kFailed, so kReady is set only once every step has passed.
 */
#include "platform/windows/webview2_loader.h"

#include <cstdio>
#include <vector>

#include "platform/windows/webview2_com.h"
#include "platform/windows/win_text.h"

namespace kestran::webview2 {
namespace {

// GetProcAddress gives a generic function pointer; the loader's exports
// have the signatures WebView2.h declares.
template <class Function>
Function Export(HMODULE module, const char* name) {
  // A missing export comes back as null, which LoadLoader checks before it calls anything.
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::wstring ExecutableFolder() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(),
                                            static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    // A path that does not fit is cut and the returned length equals the buffer size: with room
    // for 260 characters, 259 is a whole path, while 260 doubles the buffer to 520.
    if (length < path.size()) {
      std::wstring full(path.data(), length);
      const std::size_t slash = full.find_last_of(L"\\/");
      // For C:\k.exe this gives C: alone, which works because LoadLoader adds the separator
      // itself.
      return slash == std::wstring::npos ? L"" : full.substr(0, slash);
    }
    path.resize(path.size() * 2);  // a long path: try again with more room
  }
}

LoaderResult LoadLoader() {
  LoaderResult result;
  const std::wstring folder = ExecutableFolder();
  if (folder.empty()) {
    result.error = "the program's own folder cannot be determined";
    return result;
  }
  const std::wstring path = folder + L"\\" + kLoaderFileName;
  // The handle is never freed: the function pointers in the result are valid only while the module
  // stays loaded.
  HMODULE module = LoadLibraryExW(
      path.c_str(), nullptr,
      LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    // Missing, damaged, for another machine or lacking a dependency: in
    // every case the installation is what needs mending, not the runtime.
    result.outcome = LoaderOutcome::kLoaderMissing;
    result.error = "WebView2Loader.dll cannot be loaded: " +
                   win::DescribeError(GetLastError());
    return result;
  }
  result.loader.create_environment = Export<CreateEnvironmentFn>(
      module, "CreateCoreWebView2EnvironmentWithOptions");
  result.loader.browser_version = Export<BrowserVersionFn>(
      module, "GetAvailableCoreWebView2BrowserVersionString");
  if (result.loader.create_environment == nullptr ||
      result.loader.browser_version == nullptr) {
    result.outcome = LoaderOutcome::kLoaderMissing;
    result.error = "WebView2Loader.dll lacks the loader's functions";
    return result;
  }
  TaskString version;
  const HRESULT hr = result.loader.browser_version(nullptr, version.Put());
  // Both function pointers are filled by now, so a kNoRuntime result carries them too; go by the
  // outcome, not by the pointers.
  if (FAILED(hr) || version.Empty()) {
    result.outcome = LoaderOutcome::kNoRuntime;
    result.error = "no WebView2 runtime version (" + win::HresultText(hr) + ")";
    return result;
  }
  result.version = win::Narrow(version.Get());
  result.outcome = LoaderOutcome::kReady;
  return result;
}

}  // namespace kestran::webview2
