#include "service/utf8.h"

#include <gtest/gtest.h>

namespace kestran::service {
namespace {

TEST(Utf8Test, AcceptsWellFormedText) {
  for (const char* text :
       {"", "plain", "caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x94\x91",
        "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf"}) {
    EXPECT_TRUE(IsValidUtf8(text)) << text;
  }
}

TEST(Utf8Test, RefusesEverythingElse) {
  const char* cases[] = {
      "\xff",              // never a UTF-8 byte
      "\x80",              // a continuation byte first
      "\xc3",              // cut short
      "\xc0\xaf",          // overlong '/'
      "\xe0\x80\xaf",      // overlong, three bytes
      "\xed\xa0\x80",      // a surrogate
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "\xe2\x82",          // cut short
      "a\xe2\x28\xa1",     // a bad continuation
  };
  for (const char* text : cases) EXPECT_FALSE(IsValidUtf8(text)) << text;
}

}  // namespace
}  // namespace kestran::service
