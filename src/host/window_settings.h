// One window's settings, named by the configuration keys. The shell reads them
// when it creates the window; they never change afterwards. Members that the
// main window leaves unset are optional and absent. Sizes are logical pixels.
#ifndef KESTRAN_HOST_WINDOW_SETTINGS_H_
#define KESTRAN_HOST_WINDOW_SETTINGS_H_

#include <optional>
#include <string>

namespace kestran {

// The member names are the configuration's keys on purpose, so a setting can
// be found by the name the rest of the program uses for it.
//
// The record is complete, but the hosts read only what the main window sets
// away from the shell's default, or what they must act on. Neither the Linux
// nor the Windows host reads `create`, `x`, `y`, `maximizable`,
// `minimizable`, `shadow`, `transparent`, `contentProtected`,
// `visibleOnAllWorkspaces`, `theme`, `useHttpsScheme`, `incognito`,
// `dataDirectory`, `dragDropEnabled`, `additionalBrowserArgs`, `proxyUrl`,
// `browserExtensionsEnabled`, `generalAutofillEnabled` or `scrollBarStyle`.
// That is right because the configuration is compiled in and holds each of
// them at the value that is the platform's own behaviour: the one window is
// always created and placed by the system with a normal, opaque, capturable
// frame; the frame follows the system colour mode; the private origin is
// plain http; the profile is persistent in the folder named by the
// identifier; dropped files never reach the page; the engine runs with its
// standard switches, no proxy, no extensions, autofill and scroll bars as it
// has them. Code that honoured a value nobody can change would be untested
// code. host_config_test.cpp pins these values, so changing one fails a test
// until the hosts honour it.
struct WindowSettings {
  std::string label;
  bool create = true;
  std::string url;  // relative to the private origin
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool alwaysOnTop = false;
  bool alwaysOnBottom = false;
  bool skipTaskbar = false;
  bool contentProtected = false;
  bool visibleOnAllWorkspaces = false;
  std::optional<std::string> theme;  // unset: follow the system colour mode
  bool useHttpsScheme = false;
  bool incognito = false;
  std::optional<std::string> dataDirectory;  // unset: derived from identifier
  bool dragDropEnabled = true;
  bool zoomHotkeysEnabled = true;
  std::optional<bool> devtools;
  std::optional<std::string> userAgent;
  std::optional<std::string> additionalBrowserArgs;
  std::optional<std::string> proxyUrl;
  bool javascriptDisabled = false;
  bool browserExtensionsEnabled = false;
  bool generalAutofillEnabled = true;
  std::string scrollBarStyle = "default";  // the engine's standard scroll bars
};

// The settings of the program's one window.
WindowSettings MainWindowSettings();

}  // namespace kestran

#endif  // KESTRAN_HOST_WINDOW_SETTINGS_H_
