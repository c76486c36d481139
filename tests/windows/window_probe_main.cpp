// Test program: the Windows main window without its web view. Opens the
// window exactly as the program does, prints what a test needs to check as
// one JSON line on stdout, then runs the message loop until the window is
// closed and exits with the loop's status.
#include <windows.h>

#include <cstdio>
#include <string>

#include "core/embedded_assets.h"
#include "host/host_config.h"
#include "platform/windows/main_window.h"
#include "platform/windows/win_text.h"

int main() {
  kestran::win::BecomeDpiAware();
  kestran::HostConfigResult built = kestran::BuildHostConfig(
      {&kestran::EmbeddedAssetStore, &kestran::ConfiguredPolicy});
  if (!built.config) return 101;
  const kestran::win::MainWindowResult created =
      kestran::win::CreateMainWindow(*built.config, built.config->mainWindow);
  if (created.window == nullptr) {
    std::fprintf(stderr, "%s\n", created.error.c_str());
    return 101;
  }
  HWND window = created.window;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  RECT client{}, outer{};
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  // The minimum the window procedure answers, as an inner size.
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const LONG frame_x = (outer.right - outer.left) - client.right;
  const LONG frame_y = (outer.bottom - outer.top) - client.bottom;
  std::string utf8_title;
  for (char byte : kestran::win::Narrow(title)) {
    const auto c = static_cast<unsigned char>(byte);
    char escaped[8];
    std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
    utf8_title += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
                      ? std::string(1, static_cast<char>(c))
                      : std::string(escaped);
  }
  std::printf(
      "{\"title_utf8_bytes\": \"%s\", \"dpi\": %u, \"inner\": [%ld, %ld], "
      "\"min_inner\": [%ld, %ld], \"icon\": %s}\n",
      utf8_title.c_str(), kestran::win::WindowDpi(window), client.right,
      client.bottom, limits.ptMinTrackSize.x - frame_x,
      limits.ptMinTrackSize.y - frame_y,
      SendMessageW(window, WM_GETICON, ICON_BIG, 0) != 0 ? "true" : "false");
  std::fflush(stdout);
  return kestran::win::RunMessageLoop();
}
