// Microsoft's WebView2 loader (WebView2Loader.dll), found only beside the
// program, and the question whether a WebView2 runtime is installed.
//
// The loader is loaded from the executable's own folder by full path, with
// its dependencies searched in that folder and System32 only: a DLL planted
// in the current directory or on PATH is never loaded. Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_LOADER_H_
#define KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_LOADER_H_

#include <windows.h>

#include <string>

#include "WebView2.h"

namespace kestran::webview2 {

inline constexpr wchar_t kLoaderFileName[] = L"WebView2Loader.dll";

// The loader's exports, with the signatures WebView2.h declares for them.
using CreateEnvironmentFn = decltype(&CreateCoreWebView2EnvironmentWithOptions);
using BrowserVersionFn =
    decltype(&GetAvailableCoreWebView2BrowserVersionString);

struct Loader {
  CreateEnvironmentFn create_environment = nullptr;
  BrowserVersionFn browser_version = nullptr;
};

enum class LoaderOutcome {
  kReady,          // the loader is loaded and a runtime is installed
  kNoRuntime,      // the loader works but finds no runtime on the system
  kLoaderMissing,  // no loader beside the program, or one that cannot be
                   // loaded or lacks the loader's functions: the program's
                   // own files are incomplete
  kFailed,         // anything else; see error
};

struct LoaderResult {
  LoaderOutcome outcome = LoaderOutcome::kFailed;
  Loader loader;        // set for kReady
  std::string version;  // the runtime's version, for kReady
  std::string error;    // for every outcome but kReady
};

// Loads the loader once (it stays loaded for the life of the process) and
// asks it for the installed runtime's version.
LoaderResult LoadLoader();

// The folder of the running executable, without a trailing separator.
std::wstring ExecutableFolder();

}  // namespace kestran::webview2

#endif  // KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_LOADER_H_
