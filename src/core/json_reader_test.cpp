#include "json_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "json_string.h"

namespace kestran {
namespace {

using Kind = JsonValue::Kind;

TEST(JsonReaderTest, KeepsTopLevelScalarsAndChecksTheRest) {
  JsonMembers m;
  ASSERT_TRUE(ReadJsonObject(
      " {\"n\":null,\"t\":true,\"f\":false,\"x\":-1.5e2,\"s\":\"a\\u00e9\\n\","
      "\"o\":{\"a\":[1,{\"b\":[]}]},\"l\":[\"x\",null]} \n",
      &m));
  EXPECT_EQ(m.at("n").kind, Kind::kNull);
  EXPECT_EQ(m.at("t").kind, Kind::kBool);
  EXPECT_TRUE(m.at("t").flag);
  EXPECT_FALSE(m.at("f").flag);
  EXPECT_EQ(m.at("x").kind, Kind::kNumber);
  EXPECT_EQ(m.at("x").number, -150);
  EXPECT_EQ(m.at("s").kind, Kind::kString);
  EXPECT_EQ(m.at("s").text, "a\xC3\xA9\n");
  EXPECT_TRUE(m.at("s").well_formed);
  EXPECT_EQ(m.at("o").kind, Kind::kOther);
  EXPECT_EQ(m.at("l").kind, Kind::kOther);
}

TEST(JsonReaderTest, RefusesWhatIsNotExactlyOneObject) {
  const char* const kTexts[] = {
      "",
      "[]",
      "\"x\"",
      "{",
      "{}{}",
      "{} x",
      "{\"a\":1,}",
      "{'a':1}",
      "{\"a\":01}",
      "{\"a\":1.}",
      "{\"a\":tru}",
      "{\"a\":\"\x01\"}",
      "{\"a\":\"\\x\"}",
      "{\"a\":\"\\u12\"}",
      "{a:1}",
      "{\"a\" 1}",
      "{\"a\":[1,]}",
  };
  for (const char* text : kTexts) {
    JsonMembers m;
    EXPECT_FALSE(ReadJsonObject(text, &m)) << text;
  }
}

TEST(JsonReaderTest, BoundsTheDepth) {
  const auto nested = [](std::size_t depth) {
    return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  JsonMembers m;
  EXPECT_TRUE(ReadJsonObject(nested(8), &m));
  EXPECT_FALSE(ReadJsonObject(nested(100000), &m));
}

TEST(JsonReaderTest, MarksTextThatIsNotWellFormedAndReadsOn) {
  const char* const kStrings[] = {
      "\"\\ud800\"",       // escaped lone surrogate
      "\"\xED\xA0\x80\"",  // the same as its WTF-8 bytes
      "\"\xFF\"",          // not UTF-8 at all
  };
  for (const char* s : kStrings) {
    JsonMembers m;
    ASSERT_TRUE(ReadJsonObject(std::string("{\"s\":") + s + ",\"id\":7}", &m))
        << s;
    EXPECT_FALSE(m.at("s").well_formed) << s;
    EXPECT_EQ(m.at("id").number, 7) << s;
  }
  JsonMembers pair;
  ASSERT_TRUE(ReadJsonObject("{\"s\":\"\\ud83d\\ude00\"}", &pair));
  EXPECT_TRUE(pair.at("s").well_formed);
  EXPECT_EQ(pair.at("s").text, "\xF0\x9F\x98\x80");
}

TEST(JsonReaderTest, ReadsBackWhatTheWriterWrites) {
  const std::string kTexts[] = {"", "quote \" and \\", std::string("nul\0", 4),
                                "\x1f tab\t", "caf\xC3\xA9"};
  for (const std::string& text : kTexts) {
    JsonMembers m;
    ASSERT_TRUE(ReadJsonObject("{\"v\":" + JsonString(text) + "}", &m));
    EXPECT_EQ(m.at("v").text, text);
  }
}

TEST(JsonReaderTest, TheLastOfTwoSameNamesCounts) {
  JsonMembers m;
  ASSERT_TRUE(ReadJsonObject("{\"a\":1,\"a\":\"two\"}", &m));
  EXPECT_EQ(m.at("a").text, "two");
}

}  // namespace
}  // namespace kestran
