// The main window on Windows: a top-level window whose inner area is the
// configured size in logical pixels scaled by the window's DPI, never smaller
// than the configured minimum, with the configured title and the
// configuration's icon, and a title bar that follows the user's colour mode.
// Closing it ends the message loop with status 0. Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_MAIN_WINDOW_H_
#define KESTRAN_PLATFORM_WINDOWS_MAIN_WINDOW_H_

#include <windows.h>

#include <string>

#include "host/host_config.h"

namespace kestran::win {

class WebView;

// Logical pixels to physical ones at `dpi` (96 is 100 %), rounded.
int ScaleForDpi(double logical, UINT dpi);

// The DPI of the monitor `window` is on (96 where the system cannot say).
UINT WindowDpi(HWND window);

// Makes the process aware of each monitor's DPI, so that sizes are physical
// pixels and the window is scaled by the system rather than stretched.
// kestran.exe's manifest declares the same; this, before the first window,
// covers the programs without that manifest (the test programs).
void BecomeDpiAware();

struct MainWindowResult {
  HWND window = nullptr;  // null on failure
  std::string error;
};

// Creates the main window from `settings`, hidden; the caller shows it once
// its content is in place. `config` must outlive the window.
MainWindowResult CreateMainWindow(const HostConfig& config,
                                  const WindowSettings& settings);

// Passes `window`'s changes of size and position, its focus and its end on
// to `web_view`, which fills it and must outlive it.
void AttachWebView(HWND window, WebView& web_view);

// Runs the message loop until the main window is gone; returns the exit code
// that the loop ended with.
int RunMessageLoop();

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_MAIN_WINDOW_H_
