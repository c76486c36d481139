#include "platform/windows/main_window.h"

#include <cmath>

#include "platform/windows/color_mode.h"
#include "platform/windows/instance_names.h"
#include "platform/windows/link_hand_over.h"
#include "platform/windows/web_view.h"
#include "platform/windows/win_text.h"

namespace kestran::win {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;
// Sent from Windows 8.1 on, whose headers the build does not target.
constexpr UINT kWmDpiChanged = 0x02E0;

// Functions that newer Windows versions have; looked up, so that the program
// still starts where they are missing (then DPI is the system's 96).
template <typename Function>
Function Lookup(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

UINT SystemOrWindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get =
      Lookup<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (get != nullptr && window != nullptr) return get(window);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The outer size of a window whose inner area is `inner`.
SIZE OuterSize(SIZE inner, UINT dpi) {
  RECT rect{0, 0, inner.cx, inner.cy};
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust_for_dpi =
      Lookup<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (adjust_for_dpi != nullptr) {
    adjust_for_dpi(&rect, kStyle, FALSE, kExStyle, dpi);
  } else {
    AdjustWindowRectEx(&rect, kStyle, FALSE, kExStyle);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// The icon from the configuration's straight-alpha RGBA pixels (the icon
// group in the resources is for the file manager; the window's icon comes
// from the configuration like on every platform).
HICON IconFromPixels(const WindowIcon& icon) {
  if (icon.rgba == nullptr || icon.width <= 0 || icon.height <= 0) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = icon.width;
  header.bV5Height = -icon.height;  // top-down, like the pixels
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                       DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (color == nullptr) return nullptr;
  auto* out = static_cast<unsigned char*>(bits);
  const size_t count =
      static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height);
  for (size_t i = 0; i < count; ++i) {  // RGBA to BGRA
    out[4 * i + 0] = icon.rgba[4 * i + 2];
    out[4 * i + 1] = icon.rgba[4 * i + 1];
    out[4 * i + 2] = icon.rgba[4 * i + 0];
    out[4 * i + 3] = icon.rgba[4 * i + 3];
  }
  // The alpha channel decides; the mask only has to exist.
  HBITMAP mask = CreateBitmap(icon.width, icon.height, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON result = CreateIconIndirect(&info);
  DeleteObject(color);
  DeleteObject(mask);
  return result;
}

struct WindowState {
  const WindowSettings* settings = nullptr;
  UINT bring_forward = 0;       // the registered message of instance_names.h
  WebView* web_view = nullptr;  // none until attached
  bool ending = false;          // being destroyed: a second start must wait
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam,
                            LPARAM lparam) {
  auto* state =
      reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  WebView* web_view = state != nullptr ? state->web_view : nullptr;
  if (state != nullptr && state->bring_forward != 0 &&
      message == state->bring_forward) {
    // A second start of the program: this window comes forward instead.
    // A window still hidden (starting, or behind an error dialog) stays so;
    // it shows itself when ready, and the error dialog is on screen. A
    // window that is ending declines, and the second start waits for this
    // copy to end.
    if (state->ending) return 0;
    if (IsWindowVisible(window)) {
      if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
      SetForegroundWindow(window);
    }
    return kBroughtForward;
  }
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_GETMINMAXINFO: {
      if (state == nullptr) break;
      const WindowSettings& settings = *state->settings;
      const UINT dpi = WindowDpi(window);
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      if (settings.minWidth && settings.minHeight) {
        const SIZE outer = OuterSize({ScaleForDpi(*settings.minWidth, dpi),
                                      ScaleForDpi(*settings.minHeight, dpi)},
                                     dpi);
        info->ptMinTrackSize = {outer.cx, outer.cy};
      }
      return 0;
    }
    case kWmDpiChanged: {
      // The system's suggestion keeps the logical size on the new monitor.
      const auto* suggested = reinterpret_cast<RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left,
                   suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (web_view != nullptr) web_view->Resize();
      return 0;
    case WM_MOVE:
      if (web_view != nullptr) web_view->Moved();
      break;
    case WM_SETFOCUS:
      if (web_view != nullptr) web_view->Focus();
      return 0;
    case WM_COPYDATA: {
      // A later start's link; its request to come forward follows. Taken
      // unless this copy is ending (then that start runs in its place,
      // link and all); the text is checked as the slot takes it.
      const std::optional<std::string> link =
          ReceivedLink(reinterpret_cast<const COPYDATASTRUCT*>(lparam));
      if (state == nullptr || state->ending || web_view == nullptr || !link)
        return FALSE;
      web_view->DeliverLink(*link);
      return TRUE;
    }
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      // The colour mode or high contrast may have changed.
      ApplyTitleBarColorMode(window);
      break;
    case WM_DESTROY:
      if (state != nullptr) state->ending = true;
      if (web_view != nullptr) web_view->Close();
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

UINT WindowDpi(HWND window) { return SystemOrWindowDpi(window); }

int ScaleForDpi(double logical, UINT dpi) {
  return static_cast<int>(std::lround(logical * dpi / 96.0));
}

void BecomeDpiAware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  const auto set_context =
      Lookup<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext");
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is (HANDLE)-4.
  if (set_context != nullptr &&
      set_context(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) {
    return;
  }
  SetProcessDPIAware();  // Windows before 10 1703: system-wide DPI
}

MainWindowResult CreateMainWindow(const HostConfig& config,
                                  const WindowSettings& settings) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  static HICON icon = IconFromPixels(config.icon);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = icon;
  window_class.hIconSm = icon;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  const std::wstring class_name =
      MainWindowClassName(config.identity.identifier);
  window_class.lpszClassName = class_name.c_str();
  if (!RegisterClassExW(&window_class) &&
      GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return {nullptr, "cannot register the window class: " +
                         DescribeError(GetLastError())};
  }
  static WindowState state;
  state.settings = &settings;
  state.web_view = nullptr;
  state.bring_forward = BringForwardMessage(config.identity.identifier);
  const std::wstring title = Widen(settings.title);
  HWND window =
      CreateWindowExW(kExStyle, class_name.c_str(), title.c_str(), kStyle,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, nullptr, nullptr, instance, &state);
  if (window == nullptr) {
    return {nullptr,
            "cannot create the main window: " + DescribeError(GetLastError())};
  }
  // The size depends on the DPI of the monitor the system chose.
  const UINT dpi = WindowDpi(window);
  const SIZE outer = OuterSize(
      {ScaleForDpi(settings.width, dpi), ScaleForDpi(settings.height, dpi)},
      dpi);
  SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (icon != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(icon));
  }
  ApplyTitleBarColorMode(window);
  return {window, ""};
}

void AttachWebView(HWND window, WebView& web_view) {
  auto* state =
      reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state != nullptr) state->web_view = &web_view;
}

int RunMessageLoop() {
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) return 101;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace kestran::win
