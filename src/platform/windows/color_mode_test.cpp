#include "platform/windows/color_mode.h"

#include <gtest/gtest.h>

namespace kestran::win {
namespace {

TEST(ColorMode, TitleBarFollowsTheAppsSettingAndNeverGoesDarkInHighContrast) {
  struct Case {
    bool high_contrast;
    std::optional<DWORD> apps_use_light_theme;
    bool system_prefers_dark;
    bool dark;
  };
  const Case cases[] = {
      {false, 0u, false, true},             // apps set to dark
      {false, 1u, true, false},             // light wins over the system
      {false, 2u, false, false},            // any other value is light
      {false, std::nullopt, true, true},    // unreadable: the system decides
      {false, std::nullopt, false, false},  //
      {true, 0u, true, false},              // high contrast: never dark
      {true, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WantsDarkTitleBar({c.high_contrast, c.apps_use_light_theme,
                                 c.system_prefers_dark}),
              c.dark)
        << c.high_contrast << " " << c.apps_use_light_theme.value_or(99) << " "
        << c.system_prefers_dark;
  }
}

}  // namespace
}  // namespace kestran::win
