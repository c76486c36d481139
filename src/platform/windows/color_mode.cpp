#include "platform/windows/color_mode.h"

#include <dwmapi.h>

namespace kestran::win {
namespace {

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// The frame attribute that makes the title bar dark: 20 from Windows 10 20H1
// on, 19 on the builds before it that had dark title bars.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kUseImmersiveDarkModeBefore20H1 = 19;

bool HighContrastOn() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast,
                               0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

std::optional<DWORD> AppsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme",
                   RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

// uxtheme's ShouldAppsUseDarkMode, which has no name, only the ordinal 132
// (Windows 10 1809 and later). Missing elsewhere: then the answer is light.
bool SystemPrefersDark() {
  HMODULE uxtheme =
      LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (uxtheme == nullptr) return false;
  using ShouldAppsUseDarkMode = BOOLEAN(WINAPI*)();
  auto ask = reinterpret_cast<ShouldAppsUseDarkMode>(
      reinterpret_cast<void*>(GetProcAddress(uxtheme, MAKEINTRESOURCEA(132))));
  const bool dark = ask != nullptr && ask();
  FreeLibrary(uxtheme);
  return dark;
}

}  // namespace

bool WantsDarkTitleBar(const ColorModeInputs& inputs) {
  if (inputs.high_contrast) return false;
  if (inputs.apps_use_light_theme) return *inputs.apps_use_light_theme == 0;
  return inputs.system_prefers_dark;
}

ColorModeInputs ReadColorModeInputs() {
  ColorModeInputs inputs;
  inputs.high_contrast = HighContrastOn();
  inputs.apps_use_light_theme = AppsUseLightTheme();
  if (!inputs.high_contrast && !inputs.apps_use_light_theme) {
    inputs.system_prefers_dark = SystemPrefersDark();
  }
  return inputs;
}

bool ApplyTitleBarColorMode(HWND window) {
  const bool dark = WantsDarkTitleBar(ReadColorModeInputs());
  const BOOL value = dark ? TRUE : FALSE;
  if (FAILED(DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &value,
                                   sizeof(value)))) {
    DwmSetWindowAttribute(window, kUseImmersiveDarkModeBefore20H1, &value,
                          sizeof(value));
  }
  return dark;
}

}  // namespace kestran::win
