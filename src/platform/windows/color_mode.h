// The main window's title bar colour: it follows the user's colour mode for
// applications, and is never dark in high contrast, where the system's own
// contrast colours must win. Main thread only.
#ifndef KESTRAN_PLATFORM_WINDOWS_COLOR_MODE_H_
#define KESTRAN_PLATFORM_WINDOWS_COLOR_MODE_H_

#include <windows.h>

#include <optional>

namespace kestran::win {

// What decides the title bar, as read from the system.
struct ColorModeInputs {
  bool high_contrast = false;
  // "AppsUseLightTheme" under HKCU\...\Themes\Personalize; empty when the
  // value cannot be read.
  std::optional<DWORD> apps_use_light_theme;
  // The system's own answer to whether applications should be dark, asked
  // only when the value above is missing.
  bool system_prefers_dark = false;
};

// True when the title bar is to be dark.
bool WantsDarkTitleBar(const ColorModeInputs& inputs);

// The inputs of the current user and system.
ColorModeInputs ReadColorModeInputs();

// Applies the current choice to `window`'s frame (on Windows versions that
// have dark title bars; elsewhere nothing happens). Returns the choice.
bool ApplyTitleBarColorMode(HWND window);

}  // namespace kestran::win

#endif  // KESTRAN_PLATFORM_WINDOWS_COLOR_MODE_H_
