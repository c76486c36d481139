#include "host/token_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestran {
namespace {

TEST(TokenMessage, ReadsTheThreeRequestsAsThePagePostsThem) {
  TokenRequestParse read = ParseTokenRequest(R"({"id":1,"op":"read"})");
  ASSERT_TRUE(read.request);
  EXPECT_EQ(read.request->id, 1);
  EXPECT_EQ(read.request->op, TokenOp::kRead);

  TokenRequestParse save = ParseTokenRequest(
      " {\"op\" : \"save\", \"token\":\"t\\u00e9\\ud83d\\ude00\\\"x\", \"id\": "
      "42} ");
  ASSERT_TRUE(save.request) << save.error;
  EXPECT_EQ(save.request->id, 42);
  EXPECT_EQ(save.request->op, TokenOp::kSave);
  EXPECT_EQ(save.request->token, "t\xC3\xA9\xF0\x9F\x98\x80\"x");

  TokenRequestParse remove = ParseTokenRequest(
      R"({"id":9007199254740991,"op":"remove","extra":[1,{"a":null}]})");
  ASSERT_TRUE(remove.request) << remove.error;
  EXPECT_EQ(remove.request->id, 9007199254740991);
  EXPECT_EQ(remove.request->op, TokenOp::kRemove);
}

TEST(TokenMessage,
     RefusesEveryMalformedMessageWithAnErrorAndTheIdWhenThereIsOne) {
  const std::string huge(kMaxTokenBytes + 1, 'a');
  const std::string deep = std::string(64, '[') + std::string(64, ']');
  struct Case {
    std::string json;
    bool has_id;
  };
  const std::vector<Case> cases = {
      {"not json", false},
      {"", false},
      {"[1,2]", false},
      {R"("read")", false},
      {R"({"id":1,"op":"read"} trailing)", false},
      {R"({"id":1,"op":"read")", false},
      {R"({"op":"read"})", false},
      {R"({"id":"1","op":"read"})", false},
      {R"({"id":1.5,"op":"read"})", false},
      {R"({"id":-1,"op":"read"})", false},
      {"{\"id\":1,\"op\":\"read\",\"x\":" + deep + "}", false},
      {R"({"id":3})", true},
      {R"({"id":3,"op":7})", true},
      {R"({"id":3,"op":"delete"})", true},
      {R"({"id":3,"op":"save"})", true},
      {R"({"id":3,"op":"save","token":12})", true},
      {R"({"id":3,"op":"save","token":null})", true},
      {R"({"id":3,"op":"save","token":"a\u0000b"})", true},
      {R"({"id":3,"op":"save","token":"\ud800"})", false},
      {"{\"id\":3,\"op\":\"save\",\"token\":\"" + huge + "\"}", true},
  };
  for (const Case& c : cases) {
    const TokenRequestParse parse = ParseTokenRequest(c.json);
    EXPECT_FALSE(parse.request) << c.json.substr(0, 60);
    EXPECT_FALSE(parse.error.empty()) << c.json.substr(0, 60);
    EXPECT_EQ(parse.id.has_value(), c.has_id) << c.json.substr(0, 60);
    if (c.has_id) {
      EXPECT_EQ(*parse.id, 3);
    }
    EXPECT_EQ(parse.error.find("aaaa"), std::string::npos)
        << "the token never shows";
  }
}

TEST(TokenMessage, RepliesCarryTheIdAndEscapeTheirTexts) {
  EXPECT_EQ(TokenReadReply(5, std::string("a\"b\\c\n")),
            R"({"id":5,"ok":true,"token":"a\"b\\c\u000a"})");
  EXPECT_EQ(TokenReadReply(5, std::nullopt),
            R"({"id":5,"ok":true,"token":null})");
  EXPECT_EQ(TokenDoneReply(6), R"({"id":6,"ok":true})");
  EXPECT_EQ(TokenErrorReply(7, "no \"store\""),
            R"({"id":7,"ok":false,"error":"no \"store\""})");
  EXPECT_EQ(TokenErrorReply(std::nullopt, "bad"),
            R"({"id":null,"ok":false,"error":"bad"})");
}

}  // namespace
}  // namespace kestran
