// The one origin rule, with both platforms' private origins.
#include "origin_rule.h"

#include <gtest/gtest.h>

namespace kestran {
namespace {

constexpr char kLinuxOrigin[] = "kestran://localhost";
constexpr char kWindowsOrigin[] = "http://kestran.localhost";

TEST(OriginRule, OnlyTheOriginItselfAndItsPathsAreUnderIt) {
  const struct {
    const char* origin;
    const char* uri;
    bool under;
  } kCases[] = {
      {kLinuxOrigin, "kestran://localhost", true},
      {kLinuxOrigin, "kestran://localhost/", true},
      {kLinuxOrigin, "kestran://localhost/index.html", true},
      {kLinuxOrigin, "kestran://localhost?x=1", true},
      {kLinuxOrigin, "kestran://localhost#top", true},
      {kLinuxOrigin, "kestran://localhost.evil.example/", false},
      {kLinuxOrigin, "kestran://localhost:8080/", false},
      {kLinuxOrigin, "kestran://localhost@evil.example/", false},
      {kLinuxOrigin, "kestran://localhos/", false},
      {kLinuxOrigin, "kestran://other/", false},
      {kLinuxOrigin, "http://localhost/", false},
      {kLinuxOrigin, "http://kestran.localhost/", false},
      {kLinuxOrigin, "file:///tmp/kestran://localhost/", false},
      {kLinuxOrigin, "", false},
      {kWindowsOrigin, "http://kestran.localhost", true},
      {kWindowsOrigin, "http://kestran.localhost/", true},
      {kWindowsOrigin, "http://kestran.localhost/index.html", true},
      {kWindowsOrigin, "http://kestran.localhost?x=1", true},
      {kWindowsOrigin, "http://kestran.localhost.example/", false},
      {kWindowsOrigin, "http://kestran.localhost@example.invalid/", false},
      {kWindowsOrigin, "http://kestran.localhost:8080/", false},
      {kWindowsOrigin, "https://kestran.localhost/", false},
      {kWindowsOrigin, "https://example.invalid/", false},
      {kWindowsOrigin, "", false},
      {"", "", false},
      {"", "http://kestran.localhost/", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsUnderOrigin(c.origin, c.uri), c.under)
        << c.origin << " " << c.uri;
  }
}

TEST(OriginRule, EntryAddressIsUnderItsOrigin) {
  for (const char* origin : {kLinuxOrigin, kWindowsOrigin}) {
    const std::string url = UrlUnderOrigin(origin, "index.html");
    EXPECT_EQ(url, std::string(origin) + "/index.html");
    EXPECT_EQ(UrlUnderOrigin(origin, "//index.html"), url);
    EXPECT_TRUE(IsUnderOrigin(origin, url));
  }
}

}  // namespace
}  // namespace kestran
