#include "text_decoding.h"

#include <gtest/gtest.h>

#include <string>

namespace kestran {
namespace {

struct DecodeCase {
  std::string in;
  std::string out;
};

TEST(PercentDecodeTest, DecodesValidEscapesAndKeepsTheRest) {
  const DecodeCase cases[] = {
      {"", ""},
      {"app.js", "app.js"},
      {"%61pp.js", "app.js"},
      {"%2F%2f", "//"},
      {"%zz", "%zz"},
      {"%4", "%4"},
      {"%", "%"},
      {"a%4g", "a%4g"},
      {"%%41", "%A"},
      {"%00", std::string(1, '\0')},
      {"%ff", "\xff"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PercentDecode(c.in), c.out);
  }
}

TEST(ToValidUtf8Test, ReplacesEachMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  const DecodeCase cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // été
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},    // U+1F600
      {"\xff", r},                                 // never valid
      {"a\x80"
       "b",
       "a" + r + "b"},  // lone continuation
      {"\xC3", r},      // truncated at end
      {"\xE2\x82", r},  // truncated, one U+FFFD
      {"\xE2\x82"
       "a",
       r + "a"},                            // cut by ASCII
      {"\xC0\xAF", r + r},                  // overlong "/"
      {"\xE0\x80\xAF", r + r + r},          // overlong, 3 bytes
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF0\x9F\x98", r},                  // truncated 4-byte
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(ToValidUtf8(c.in), c.out);
    // Well-formed exactly when nothing needed replacing.
    EXPECT_EQ(IsValidUtf8(c.in), c.out == c.in);
  }
}

// The check the wallet service makes of every request body.
TEST(IsValidUtf8Test, AcceptsWellFormedTextAndRefusesEverythingElse) {
  for (const char* text :
       {"", "plain", "caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x94\x91",
        "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf"}) {
    EXPECT_TRUE(IsValidUtf8(text)) << text;
  }
  const char* refused[] = {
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
  for (const char* text : refused) EXPECT_FALSE(IsValidUtf8(text)) << text;
}

TEST(Utf16ToWtf8Test, KeepsLoneSurrogatesVisibleAsIllFormedText) {
  struct Case {
    std::u16string in;
    std::string out;
    bool well_formed;
  };
  const Case cases[] = {
      {u"", "", true},
      {u"plain", "plain", true},
      {u"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9", true},
      {u"\u20ac", "\xE2\x82\xAC", true},
      {u"\U0001F600", "\xF0\x9F\x98\x80", true},  // a pair
      {std::u16string(1, u'\xD800'), "\xED\xA0\x80", false},
      {std::u16string(1, u'\xDC00') + u"a",
       "\xED\xB0\x80"
       "a",
       false},
      {u"a" + std::u16string(1, u'\xDBFF'), "a\xED\xAF\xBF", false},
      // A low surrogate before a high one is two lone surrogates.
      {std::u16string{u'\xDC00', u'\xD800'}, "\xED\xB0\x80\xED\xA0\x80", false},
      {std::u16string(1, u'\0'), std::string(1, '\0'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.out));
    EXPECT_EQ(Utf16ToWtf8(c.in), c.out);
    EXPECT_EQ(IsValidUtf8(Utf16ToWtf8(c.in)), c.well_formed);
  }
}

}  // namespace
}  // namespace kestran
