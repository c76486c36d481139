#include "host/token_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#ifndef _WIN32
#include <locale.h>

#include <clocale>
#endif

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

  TokenRequestParse link = ParseTokenRequest(R"({"op":"link","id":7})");
  ASSERT_TRUE(link.request) << link.error;
  EXPECT_EQ(link.request->op, TokenOp::kLink);

  TokenRequestParse remove = ParseTokenRequest(
      R"({"id":9007199254740991,"op":"remove","extra":[1,{"a":null}]})");
  ASSERT_TRUE(remove.request) << remove.error;
  EXPECT_EQ(remove.request->id, 9007199254740991);
  EXPECT_EQ(remove.request->op, TokenOp::kRemove);

  // Raw UTF-8 and a token at exactly the limit are taken as they are.
  const std::string longest(kMaxTokenBytes - 2, 'a');
  TokenRequestParse limit = ParseTokenRequest(
      "{\"id\":2,\"op\":\"save\",\"token\":\"\xE2\x82\xAC"
      "" +
      longest.substr(1) + "\"}");
  ASSERT_TRUE(limit.request) << limit.error;
  EXPECT_EQ(limit.request->token.size(), kMaxTokenBytes);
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
      {R"({"id":9007199254740992,"op":"read"})", false},
      {R"({"id":1e400,"op":"read"})", false},
      {"{\"id\":1,\"op\":\"read\",\"x\":" + deep + "}", false},
      {R"({"id":3,"op":"read","x":"\u12"})", false},  // broken escape
      {R"({"id":3})", true},
      {R"({"id":3,"op":7})", true},
      {R"({"id":3,"op":"delete"})", true},
      {R"({"id":3,"op":"READ"})", true},
      {R"({"id":3,"op":"save"})", true},
      {R"({"id":3,"op":"save","token":12})", true},
      {R"({"id":3,"op":"save","token":null})", true},
      {R"({"id":3,"op":"save","token":"a\u0000b"})", true},
      {"{\"id\":3,\"op\":\"save\",\"token\":\"" + huge + "\"}", true},
      // Text that is not well-formed keeps the id: an escaped lone
      // surrogate, high or low, the WTF-8 bytes of one, invalid UTF-8, a
      // high surrogate followed by an escape that is not a low one.
      {R"({"id":3,"op":"save","token":"\ud800"})", true},
      {R"({"id":3,"op":"save","token":"a\udc00b"})", true},
      {R"({"id":3,"op":"save","token":"\ud800\u0041"})", true},
      {R"({"id":3,"op":"save","token":"\ude00\ud83d"})", true},
      {"{\"id\":3,\"op\":\"save\",\"token\":\"a\xED\xA0\x80\"}", true},
      {"{\"id\":3,\"op\":\"save\",\"token\":\"\xFF\"}", true},
      {R"({"id":3,"op":"sa\ud800ve","token":"t"})", true},
      {"{\"i\xED\xA0\x80\":3,\"op\":\"read\"}", false},
      {R"({"i\ud800d":4,"id":3,"op":"x"})", true},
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

// Figures with a fraction or an exponent, which a reader that follows the
// locale's decimal mark stops at under a decimal comma.
void ExpectFiguresRead() {
  struct Case {
    const char* json;
    std::int64_t id;
  };
  const Case kCases[] = {
      {R"({"id":1,"op":"read","at":0.5})", 1},
      {R"({"id":2.0,"op":"read"})", 2},
      {R"({"id":3e0,"op":"read","x":[-1.25e-3,7.0E+2]})", 3},
      {R"({"id":40.00e-1,"op":"remove"})", 4},
  };
  for (const Case& c : kCases) {
    const TokenRequestParse parse = ParseTokenRequest(c.json);
    EXPECT_TRUE(parse.request) << c.json << ": " << parse.error;
    EXPECT_EQ(parse.id, c.id) << c.json;
  }
}

TEST(TokenMessage, ReadsFiguresWithAFractionOrAnExponent) {
  ExpectFiguresRead();
}

#ifndef _WIN32
// GTK sets LC_NUMERIC from the user's locale; the messages' figures must
// read the same under a decimal comma.
TEST(TokenMessage, ReadsFiguresTheSameUnderADecimalComma) {
  locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  ASSERT_NE(german, nullptr)
      << "the locale de_DE.UTF-8 is missing (scripts/install-deps makes it)";
  const locale_t before = uselocale(german);
  EXPECT_STREQ(std::localeconv()->decimal_point, ",")
      << "the test needs a locale with a decimal comma";
  ExpectFiguresRead();
  uselocale(before);
  freelocale(german);
}
#endif

TEST(TokenMessage, RepliesCarryTheIdAndEscapeTheirTexts) {
  EXPECT_EQ(TokenReadReply(5, std::string("a\"b\\c\n")),
            R"({"id":5,"ok":true,"token":"a\"b\\c\u000a"})");
  EXPECT_EQ(TokenReadReply(5, std::nullopt),
            R"({"id":5,"ok":true,"token":null})");
  EXPECT_EQ(TokenSavedReply(6, true), R"({"id":6,"ok":true,"persisted":true})");
  EXPECT_EQ(TokenSavedReply(6, false),
            R"({"id":6,"ok":true,"persisted":false})");
  EXPECT_EQ(TokenDoneReply(6), R"({"id":6,"ok":true})");
  EXPECT_EQ(TokenLinkReply(6, std::string("monero:a?b=\"c\"")),
            R"({"id":6,"ok":true,"link":"monero:a?b=\"c\""})");
  EXPECT_EQ(TokenLinkReply(6, std::nullopt),
            R"({"id":6,"ok":true,"link":null})");
  EXPECT_EQ(TokenErrorReply(7, "no \"store\""),
            R"({"id":7,"ok":false,"error":"no \"store\""})");
  EXPECT_EQ(TokenErrorReply(std::nullopt, "bad"),
            R"({"id":null,"ok":false,"error":"bad"})");
  // An error text from a system library is not trusted to be UTF-8.
  EXPECT_EQ(TokenErrorReply(8, "x\xFFy"),
            "{\"id\":8,\"ok\":false,\"error\":\"x\xEF\xBF\xBDy\"}");
}

TEST(TokenMessage, RepliesReadBackAsThePageSeesThem) {
  const std::optional<TokenReply> read =
      ParseTokenReply(TokenReadReply(5, std::string("t\xC3\xA9")));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->id, 5);
  EXPECT_TRUE(read->ok);
  EXPECT_TRUE(read->has_token);
  EXPECT_EQ(read->token, "t\xC3\xA9");

  const std::optional<TokenReply> none =
      ParseTokenReply(TokenReadReply(5, std::nullopt));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->has_token);
  EXPECT_FALSE(none->token);

  const std::optional<TokenReply> saved =
      ParseTokenReply(TokenSavedReply(6, false));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->persisted, false);
  EXPECT_FALSE(saved->has_token);

  const std::optional<TokenReply> link =
      ParseTokenReply(TokenLinkReply(6, std::string("monero:x")));
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->has_link);
  EXPECT_EQ(link->link, "monero:x");
  EXPECT_FALSE(saved->has_link);

  const std::optional<TokenReply> failed =
      ParseTokenReply(TokenErrorReply(std::nullopt, "bad"));
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->id);
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->error, "bad");

  for (const char* bad : {"", "{}", R"({"id":1})", R"({"id":"1","ok":true})",
                          R"({"ok":true})", R"({"id":1,"ok":1})"}) {
    EXPECT_FALSE(ParseTokenReply(bad)) << bad;
  }
}

}  // namespace
}  // namespace kestran
