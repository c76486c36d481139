// The host configuration: everything the desktop host is told at build time
// (identity, the main window, the page and its policy, the window icon), in
// one record. It is built once at start-up on the configuration thread and is
// read-only afterwards, so any thread may read it once the builder returned.
#ifndef KESTRAN_HOST_HOST_CONFIG_H_
#define KESTRAN_HOST_HOST_CONFIG_H_

#include <optional>
#include <string>

#include "core/asset_store.h"
#include "host/window_settings.h"

namespace kestran {

struct Identity {
  std::string productName;
  std::string version;
  // Reverse-domain name; also the name of the web view's data folder, so it
  // must never change between releases or users lose their local storage.
  std::string identifier;
};

// Raw RGBA pixels, rows top-down; points into the program's read-only data.
struct WindowIcon {
  const unsigned char* rgba = nullptr;
  int width = 0;
  int height = 0;
};

struct HostConfig {
  Identity identity;
  WindowSettings mainWindow;  // the program's one window
  const AssetStore* assets = nullptr;
  std::optional<std::string> policy;  // content security policy, if any
  WindowIcon icon;
};

// The page the host serves: functions that give its packed files and its
// content security policy (empty: none), each built on first use. main()
// passes the page its build packed (core/embedded_assets.h, target
// kestran_assets); a test program passes its own, so no program depends on
// which of two stores the linker happens to take.
struct PageSource {
  const AssetStore& (*assets)();
  const std::string& (*policy)();
};

// The configuration, or the reason it could not be made.
struct HostConfigResult {
  std::optional<HostConfig> config;
  std::string error;  // set when config is empty
};

// Builds the configuration from the compiled-in data and `page`, whose store
// and policy are built here (on the calling thread) if they were not yet.
// Fails when the page has no entry document, since the window would then show
// nothing.
HostConfigResult BuildHostConfig(const PageSource& page);

// BuildHostConfig for the configuration thread, whose entry point must let no
// exception escape: whatever is thrown becomes the error.
HostConfigResult BuildHostConfigCatching(const PageSource& page) noexcept;

}  // namespace kestran

#endif  // KESTRAN_HOST_HOST_CONFIG_H_
