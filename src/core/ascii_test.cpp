#include "ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace kestran {
namespace {

TEST(AsciiTest, EndsWith) {
  static_assert(EndsWith("index.html", ".html"));
  EXPECT_TRUE(EndsWith("a.js", ".js"));
  EXPECT_TRUE(EndsWith("x", ""));
  EXPECT_FALSE(EndsWith("js", ".js"));
  EXPECT_FALSE(EndsWith("a.JS", ".js"));
  EXPECT_FALSE(EndsWith("", "."));
}

TEST(AsciiTest, WhitespaceIsTheFiveAsciiSpaces) {
  std::string spaces;
  for (int c = 0; c < 256; ++c) {
    if (IsAsciiWhitespace(static_cast<char>(c))) spaces += static_cast<char>(c);
  }
  EXPECT_EQ(spaces, "\t\n\f\r ");  // never \v, NUL or non-breaking space
}

TEST(AsciiTest, HexDigitValues) {
  static_assert(HexDigitValue('f') == 15);
  std::string digits;
  for (int c = 0; c < 256; ++c) {
    const int value = HexDigitValue(static_cast<char>(c));
    if (value >= 0) digits += static_cast<char>(c);
  }
  EXPECT_EQ(digits, "0123456789ABCDEFabcdef");
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('A'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('a'), 10);
}

TEST(AsciiTest, LowersOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLower('Q'), 'q');
  EXPECT_EQ(AsciiLower('q'), 'q');
  EXPECT_EQ(AsciiLower('@'), '@');
  EXPECT_EQ(AsciiLower('['), '[');
  EXPECT_EQ(AsciiLower('\xC3'), '\xC3');
}

}  // namespace
}  // namespace kestran
