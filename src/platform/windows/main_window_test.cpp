#include "platform/windows/main_window.h"

#include <gtest/gtest.h>

#include "platform/windows/win_text.h"

namespace kestran::win {
namespace {

TEST(MainWindow, LogicalPixelsScaleWithTheDpi) {
  struct Case {
    double logical;
    UINT dpi;
    int physical;
  };
  const Case cases[] = {
      {680, 96, 680},   {900, 96, 900},  {680, 144, 1020},
      {900, 144, 1350}, {420, 120, 525}, {600, 120, 750},
      {420, 192, 840},  {681, 144, 1022}};  // 1021.5 rounds up
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleForDpi(c.logical, c.dpi), c.physical)
        << c.logical << " at " << c.dpi;
  }
}

TEST(WinText, TheTitleSurvivesTheWideApis) {
  const std::string title = "KESTRAN \xE2\x80\x94 Monero Wallet";
  const std::wstring wide = Widen(title);
  EXPECT_EQ(wide, L"KESTRAN \u2014 Monero Wallet");
  EXPECT_EQ(Narrow(wide), title);
}

TEST(WinText, ErrorsAreDescribedWithTheirCode) {
  EXPECT_NE(DescribeError(ERROR_FILE_NOT_FOUND).find("0x00000002"),
            std::string::npos);
}

TEST(WinText, ComResultsAreEightHexDigits) {
  EXPECT_EQ(HresultText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
            "0x80070002");
  EXPECT_EQ(HresultText(S_OK), "0x00000000");
}

}  // namespace
}  // namespace kestran::win
