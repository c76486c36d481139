#include "host/host_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "core/embedded_assets.h"
#include "host/window_icon.h"
#include "pack/fixture_store.h"

namespace kestran {
namespace {

class HostConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostConfigResult result =
        BuildHostConfig({&EmbeddedAssetStore, &ConfiguredPolicy});
    ASSERT_TRUE(result.config.has_value()) << result.error;
    config_ = std::move(*result.config);
  }
  HostConfig config_;
};

TEST_F(HostConfigTest, IdentityNamesTheDataFolder) {
  EXPECT_EQ(config_.identity.productName, "Kestran");
  EXPECT_EQ(config_.identity.version, "1.0.0");
  // The web view's data folder is named after it; changing it loses the
  // users' local storage.
  EXPECT_EQ(config_.identity.identifier, "app.kestran.wallet");
}

TEST_F(HostConfigTest, TheMainWindowOpensTheEntryDocument) {
  const WindowSettings& main = config_.mainWindow;
  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  EXPECT_TRUE(main.visible);
  EXPECT_EQ(main.url, "index.html");
}

TEST_F(HostConfigTest, TitleIsTwentyFiveBytesWithAnEmDash) {
  const std::string& title = config_.mainWindow.title;
  EXPECT_EQ(title, "KESTRAN \xE2\x80\x94 Monero Wallet");
  EXPECT_EQ(title.size(), 25u);
}

TEST_F(HostConfigTest, WindowGeometryAndSwitches) {
  const WindowSettings& main = config_.mainWindow;
  EXPECT_EQ(main.width, 680);
  EXPECT_EQ(main.height, 900);
  EXPECT_EQ(main.minWidth, 420);
  EXPECT_EQ(main.minHeight, 600);
  EXPECT_FALSE(main.maxWidth.has_value());
  EXPECT_FALSE(main.maxHeight.has_value());
  EXPECT_FALSE(main.x.has_value());
  EXPECT_FALSE(main.y.has_value());
  EXPECT_FALSE(main.center);
  EXPECT_TRUE(main.resizable);
  EXPECT_FALSE(main.fullscreen);
  EXPECT_FALSE(main.maximized);
  EXPECT_TRUE(main.decorations);
  EXPECT_FALSE(main.zoomHotkeysEnabled);
  EXPECT_TRUE(main.dragDropEnabled);
  EXPECT_FALSE(main.incognito);
  EXPECT_FALSE(main.useHttpsScheme);
  EXPECT_FALSE(main.dataDirectory.has_value());
  EXPECT_FALSE(main.devtools.has_value());
  EXPECT_FALSE(main.theme.has_value());
  EXPECT_FALSE(main.javascriptDisabled);
}

// The settings that neither host reads (window_settings.h): each must stay
// at the value that the platforms' own behaviour already gives.
TEST_F(HostConfigTest, SettingsTheHostsDoNotReadKeepTheirDefaults) {
  const WindowSettings& main = config_.mainWindow;
  EXPECT_TRUE(main.create);
  EXPECT_FALSE(main.x.has_value());
  EXPECT_FALSE(main.y.has_value());
  EXPECT_TRUE(main.maximizable);
  EXPECT_TRUE(main.minimizable);
  EXPECT_TRUE(main.shadow);
  EXPECT_FALSE(main.transparent);
  EXPECT_FALSE(main.contentProtected);
  EXPECT_FALSE(main.visibleOnAllWorkspaces);
  EXPECT_FALSE(main.theme.has_value());
  EXPECT_FALSE(main.useHttpsScheme);
  EXPECT_FALSE(main.incognito);
  EXPECT_FALSE(main.dataDirectory.has_value());
  EXPECT_TRUE(main.dragDropEnabled);
  EXPECT_FALSE(main.additionalBrowserArgs.has_value());
  EXPECT_FALSE(main.proxyUrl.has_value());
  EXPECT_FALSE(main.browserExtensionsEnabled);
  EXPECT_TRUE(main.generalAutofillEnabled);
  EXPECT_EQ(main.scrollBarStyle, "default");
}

TEST_F(HostConfigTest, CarriesThePageAndItsPolicy) {
  ASSERT_NE(config_.assets, nullptr);
  ASSERT_TRUE(config_.policy.has_value());
  EXPECT_NE(config_.policy->find("script-src"), std::string::npos);
}

// The page comes from the caller, never from whichever store is linked in.
const AssetStore& PageWithEntry() {
  static const AssetStore store =
      kestran::testing::MakeFixtureStore({{"/index.html", "<p>fixture"}});
  return store;
}
const AssetStore& PageWithoutEntry() {
  static const AssetStore store =
      kestran::testing::MakeFixtureStore({{"/app.js", "1"}});
  return store;
}
const std::string& FixturePolicy() {
  static const std::string policy = "default-src 'self'";
  return policy;
}
const std::string& NoPolicy() {
  static const std::string policy;
  return policy;
}

TEST(HostConfigPageTest, TakesThePageItIsGiven) {
  HostConfigResult result = BuildHostConfig({&PageWithEntry, &FixturePolicy});
  ASSERT_TRUE(result.config.has_value()) << result.error;
  EXPECT_EQ(result.config->assets, &PageWithEntry());
  EXPECT_EQ(result.config->policy, FixturePolicy());

  result = BuildHostConfig({&PageWithEntry, &NoPolicy});
  ASSERT_TRUE(result.config.has_value()) << result.error;
  EXPECT_FALSE(result.config->policy.has_value());
}

TEST(HostConfigPageTest, APageWithoutEntryDocumentIsRefused) {
  const HostConfigResult result =
      BuildHostConfig({&PageWithoutEntry, &FixturePolicy});
  EXPECT_FALSE(result.config.has_value());
  EXPECT_EQ(result.error, "the embedded page has no entry document");
}

// A store that cannot be built (out of memory, say) throws on the
// configuration thread, which must let nothing escape.
const AssetStore& StoreThatThrows() { throw std::runtime_error("no memory"); }
const AssetStore& StoreThatThrowsAnything() { throw 7; }

TEST(HostConfigPageTest, WhatTheBuildThrowsBecomesTheError) {
  const struct {
    const AssetStore& (*assets)();
    const char* error;
  } kCases[] = {
      {&StoreThatThrows, "no memory"},
      {&StoreThatThrowsAnything, "unknown failure"},
  };
  for (const auto& c : kCases) {
    const HostConfigResult result =
        BuildHostConfigCatching({c.assets, &FixturePolicy});
    EXPECT_FALSE(result.config.has_value()) << c.error;
    EXPECT_EQ(result.error, c.error);
  }
  EXPECT_TRUE(BuildHostConfigCatching({&PageWithEntry, &FixturePolicy}).config);
}

// Reads pixel (x, y) as 0xRRGGBBAA.
unsigned IconPixel(const WindowIcon& icon, int x, int y) {
  const unsigned char* p = icon.rgba + (y * icon.width + x) * 4;
  return static_cast<unsigned>(p[0]) << 24 | static_cast<unsigned>(p[1]) << 16 |
         static_cast<unsigned>(p[2]) << 8 | p[3];
}

TEST_F(HostConfigTest, IconIsTheDecodedPicture) {
  const WindowIcon& icon = config_.icon;
  ASSERT_EQ(icon.rgba, kWindowIconPixels);
  ASSERT_EQ(icon.width, 256);
  ASSERT_EQ(icon.height, 256);
  // Points chosen so that swapped channels or rows stored bottom-up show:
  // the M's middle dips below the centre, so (128, 160) is white while its
  // mirror (128, 96) is orange.
  const struct {
    int x, y;
    unsigned rgba;
  } kPixels[] = {
      {0, 0, 0x00000000},     {255, 255, 0x00000000}, {128, 20, 0xff6b00ff},
      {128, 235, 0xff6b00ff}, {128, 96, 0xff6b00ff},  {128, 160, 0xffffffff},
      {70, 180, 0xffffffff},  {20, 128, 0xff6b00ff},
  };
  for (const auto& pixel : kPixels) {
    EXPECT_EQ(IconPixel(icon, pixel.x, pixel.y), pixel.rgba)
        << "at " << pixel.x << "," << pixel.y;
  }
}

}  // namespace
}  // namespace kestran
