#include "host/window_settings.h"

namespace kestran {

WindowSettings MainWindowSettings() {
  WindowSettings main;
  main.label = "main";
  main.create = true;
  main.url = "index.html";
  main.title = "KESTRAN \u2014 Monero Wallet";
  main.width = 680;
  main.height = 900;
  main.minWidth = 420;
  main.minHeight = 600;
  main.resizable = true;
  // The wallet's layout is drawn for one scale; zooming would only break it.
  main.zoomHotkeysEnabled = false;
  main.dragDropEnabled = true;
  return main;
}

}  // namespace kestran
