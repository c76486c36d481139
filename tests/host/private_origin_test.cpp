// Which addresses count as the private origin: the token bridge and the
// navigation guard trust exactly these.
#include "platform/linux/private_origin.h"

#include <gtest/gtest.h>

namespace kestran {
namespace {

// Past the bare origin, only a slash, a question mark or a hash may follow. The rows with
// ".evil.example", ":8080" and "@evil.example" begin with the same characters but name another
// authority, so a plain prefix comparison would fail here.
TEST(PrivateOrigin, OnlyTheOriginItselfAndItsPathsAreUnderIt) {
  const struct {
    const char* uri;
    bool under;
  } kCases[] = {
      {"kestran://localhost", true},
      {"kestran://localhost/", true},
      {"kestran://localhost/index.html", true},
      {"kestran://localhost?x=1", true},
      {"kestran://localhost#top", true},
      {"kestran://localhost.evil.example/", false},
      {"kestran://localhost:8080/", false},
      {"kestran://localhost@evil.example/", false},
      {"kestran://localhos/", false},
      {"kestran://other/", false},
      {"http://localhost/", false},
      {"http://kestran.localhost/", false},
      {"file:///tmp/kestran://localhost/", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    // EXPECT lets the remaining rows run after a mismatch, and the URI names the failing one.
    EXPECT_EQ(IsUnderPrivateOrigin(c.uri), c.under) << c.uri;
  }
}

TEST(PrivateOrigin, EntryAddress) {
  EXPECT_EQ(PrivateUrl("index.html"), "kestran://localhost/index.html");
  EXPECT_TRUE(IsUnderPrivateOrigin(PrivateUrl("index.html")));
}

}  // namespace
}  // namespace kestran
