#include "request_path.h"

#include <gtest/gtest.h>

namespace kestran {
namespace {

struct PathCase {
  const char* in;
  const char* out;
};

TEST(RequestPathTest, TurnsAddressesIntoLookupPaths) {
  const PathCase cases[] = {
      {"kestran://localhost", "index.html"},
      {"kestran://localhost/", "index.html"},
      {"kestran://localhost/index.html", "index.html"},
      {"kestran://localhost/app.js?v=2", "app.js"},
      {"kestran://localhost/app.js#x?y", "app.js"},
      {"kestran://localhost/?q", "index.html"},
      {"kestran://localhost/style.css/", "style.css"},
      {"kestran://localhost/a//", "a/"},
      {"kestran://localhost//app.js", "/app.js"},
      {"kestran://localhost/%61pp.js", "app.js"},
      // Decoding comes after the trailing "/" was removed.
      {"kestran://localhost/%2F", "/"},
      {"kestran://localhost/%zz", "%zz"},
      {"kestran://localhost/%ff", "\xEF\xBF\xBD"},
      {"kestran://localhost/wallet", "wallet"},
      {"/app.js", "index.html"},  // not under the origin
      {"http://other/app.js", "index.html"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RequestPath("kestran://localhost", c.in), c.out);
  }
}

// A key is the path as it stands: an address that only resolves to a file
// after folding must not name it.
TEST(AssetKeyTest, KeepsThePathExactlyAsItIs) {
  const PathCase cases[] = {
      {"app.js", "/app.js"},       {"/app.js", "//app.js"},
      {"./app.js", "/./app.js"},   {"app.js/", "/app.js/"},
      {"app.js/.", "/app.js/."},   {"app.js\\", "/app.js\\"},
      {"a//b\\c", "/a//b\\c"},     {"sub\\..\\app.js", "/sub\\..\\app.js"},
      {"../app.js", "/../app.js"}, {"", "/"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(AssetKey(c.in), c.out);
  }
}

}  // namespace
}  // namespace kestran
