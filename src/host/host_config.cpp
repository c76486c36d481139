#include "host/host_config.h"

#include <exception>
#include <utility>

#include "core/request_answer.h"
#include "host/identity.h"
#include "host/window_icon.h"

namespace kestran {

HostConfigResult BuildHostConfig(const PageSource& page) {
  HostConfig config;
  config.identity = {kProductName, kVersion, kIdentifier};
  config.mainWindow = MainWindowSettings();
  config.assets = &page.assets();
  const std::string& policy = page.policy();
  if (!policy.empty()) config.policy = policy;
  config.icon = {kWindowIconPixels, kWindowIconWidth, kWindowIconHeight};

  // Any address outside the origin falls back to the entry document, so one
  // answer tells whether the page the window opens exists at all.
  const Answer entry = AnswerRequest(*config.assets, "", config.policy, "");
  if (entry.status != 200 || entry.body.empty()) {
    return {std::nullopt, "the embedded page has no entry document"};
  }
  return {std::move(config), ""};
}

HostConfigResult BuildHostConfigCatching(const PageSource& page) noexcept {
  try {
    return BuildHostConfig(page);
  } catch (const std::exception& e) {
    return {std::nullopt, e.what()};
  } catch (...) {
    return {std::nullopt, "unknown failure"};
  }
}

}  // namespace kestran
