#include "service/digest_auth.h"

#include <gtest/gtest.h>

namespace kestran::service {
namespace {

TEST(DigestAuthTest, ParsesQuotedAndBareFields) {
  auto f = ParseDigestFields(
      "Digest "
      "qop=\"auth\",algorithm=MD5,realm=\"monero-rpc\",nonce="
      "\"8lfvKfO9HF9uhef7dVZ4Mg==\","
      "stale=false");
  EXPECT_EQ(f["qop"], "auth");
  EXPECT_EQ(f["algorithm"], "MD5");
  EXPECT_EQ(f["realm"], "monero-rpc");
  EXPECT_EQ(f["nonce"], "8lfvKfO9HF9uhef7dVZ4Mg==");
  EXPECT_EQ(f["stale"], "false");
  EXPECT_TRUE(ParseDigestFields("Basic realm=\"x\"").empty());
  EXPECT_TRUE(ParseDigestFields("Digest realm=\"unterminated").empty());
}

TEST(DigestAuthTest, AnswersAsTheStandardsExampleDoes) {
  // The worked example of RFC 2617, section 3.5.
  std::map<std::string, std::string> challenge = {
      {"realm", "testrealm@host.com"},
      {"qop", "auth,auth-int"},
      {"nonce", "dcd98b7102dd2f0e8b11d0f600bfb0c093"},
      {"opaque", "5ccc069c403ebaf9f0171e9517f40e41"}};
  DigestRequest request{"GET", "/dir/index.html", "Mufasa", "Circle Of Life",
                        "0a4f113b"};
  EXPECT_EQ(DigestResponse(challenge, request),
            "6629fae49393a05397450978507c4ef1");
  std::string header = DigestAuthorization(challenge, request);
  auto echoed = ParseDigestFields(header);
  EXPECT_EQ(echoed["response"], "6629fae49393a05397450978507c4ef1");
  EXPECT_EQ(echoed["username"], "Mufasa");
  EXPECT_EQ(echoed["uri"], "/dir/index.html");
  EXPECT_EQ(echoed["qop"], "auth");
  EXPECT_EQ(echoed["nc"], "00000001");
  EXPECT_EQ(echoed["opaque"], "5ccc069c403ebaf9f0171e9517f40e41");
}

}  // namespace
}  // namespace kestran::service
