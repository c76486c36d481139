/*
 * Checks which addresses count as lying under the private origin and how a relative path becomes
 * an address there.
 */
#include "platform/windows/webview2_origin.h"

#include <gtest/gtest.h>

namespace kestran::webview2 {
namespace {

TEST(WebView2Origin, OnlyThePrivateOriginAndAddressesUnderItCount) {
  struct Case {
    const char* uri;
    bool under;
  };
  // Three refused addresses begin with the whole origin and fail only on the next character: '.'
  // continues the host name, '@' turns it into user information, ':' adds a port.
  const Case cases[] = {
      {"http://kestran.localhost", true},
      {"http://kestran.localhost/", true},
      {"http://kestran.localhost/index.html", true},
      {"http://kestran.localhost?x=1", true},
      {"http://kestran.localhost.example/", false},
      {"http://kestran.localhost@example.invalid/", false},
      {"http://kestran.localhost:8080/", false},
      {"https://kestran.localhost/", false},
      {"https://example.invalid/", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsUnderPrivateOrigin(c.uri), c.under) << c.uri;
}

TEST(WebView2Origin, EntryDocumentAddress) {
  EXPECT_EQ(PrivateUrl("index.html"), "http://kestran.localhost/index.html");
  EXPECT_EQ(PrivateUrl("/index.html"), "http://kestran.localhost/index.html");
}

}  // namespace
}  // namespace kestran::webview2
