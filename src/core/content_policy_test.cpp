#include "content_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestran {
namespace {

using Sources = std::vector<std::string>;

Sources SourcesOf(const PolicyDirectives& directives, const std::string& name) {
  for (const auto& [directive, sources] : directives) {
    if (directive == name) return sources;
  }
  ADD_FAILURE() << "no directive " << name;
  return {};
}

// The decimal numbers written as nonce="..." in `text`, in order.
std::vector<std::string> Nonces(const std::string& text) {
  static constexpr std::string_view kAttribute = "nonce=\"";
  std::vector<std::string> found;
  for (size_t at = text.find(kAttribute); at != std::string::npos;
       at = text.find(kAttribute, at)) {
    at += kAttribute.size();
    const size_t end = text.find_first_not_of("0123456789", at);
    if (end != at && end != std::string::npos && text[end] == '"') {
      found.push_back(text.substr(at, end - at));
    }
  }
  return found;
}

TEST(ConfiguredPolicyTest, ProjectHostsGiveTheSevenDirectives) {
  const std::string policy = BuildConfiguredPolicy(
      {"https://api.kestran.app", "https://fonts.googleapis.com",
       "https://fonts.gstatic.com", "https://cdn.jsdelivr.net",
       "https://api.qrserver.com"});
  // No event-handler attribute runs, and requests go to the wallet service
  // only.
  EXPECT_EQ(policy,
            "default-src 'self' 'unsafe-inline' 'unsafe-eval'; "
            "script-src 'self' 'unsafe-inline'; "
            "script-src-attr 'none'; "
            "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
            "font-src 'self' https://fonts.gstatic.com; "
            "img-src 'self' https://cdn.jsdelivr.net https://api.qrserver.com "
            "data: blob:; connect-src https://api.kestran.app");
  EXPECT_EQ(policy.size(), 328u);
}

TEST(ConfiguredPolicyTest, ServicesStandAsOriginsWithoutPath) {
  const PolicyDirectives directives = ParsePolicy(BuildConfiguredPolicy(
      {"http://127.0.0.1:18787/api/v1", "https://fonts.example/css2?family=x",
       "https://files.example/", "http://127.0.0.1:9000/icons",
       "https://qr.example#x"}));
  EXPECT_EQ(SourcesOf(directives, "style-src"),
            (Sources{"'self'", "'unsafe-inline'", "https://fonts.example"}));
  EXPECT_EQ(SourcesOf(directives, "font-src"),
            (Sources{"'self'", "https://files.example"}));
  EXPECT_EQ(SourcesOf(directives, "img-src"),
            (Sources{"'self'", "http://127.0.0.1:9000", "https://qr.example",
                     "data:", "blob:"}));
  EXPECT_EQ(SourcesOf(directives, "connect-src"),
            (Sources{"http://127.0.0.1:18787"}));
}

TEST(ConfiguredPolicyTest, ServicesInsideTheProgramAdmitNoOutsideHost) {
  // The private page: font, icons and QR code come from the page's own origin.
  const PolicyDirectives directives =
      ParsePolicy(BuildConfiguredPolicy({"", "", "", "", ""}));
  EXPECT_EQ(SourcesOf(directives, "style-src"),
            (Sources{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(SourcesOf(directives, "font-src"), (Sources{"'self'"}));
  EXPECT_EQ(SourcesOf(directives, "img-src"),
            (Sources{"'self'", "data:", "blob:"}));
  // A wallet service on the page's own origin.
  EXPECT_EQ(SourcesOf(directives, "connect-src"), (Sources{"'self'"}));
  // One service inside, the others outside: only the outside ones stand.
  EXPECT_EQ(SourcesOf(ParsePolicy(BuildConfiguredPolicy(
                          {"https://w.example", "https://f.example",
                           "https://g.example", "", "https://qr.example"})),
                      "img-src"),
            (Sources{"'self'", "https://qr.example", "data:", "blob:"}));
}

TEST(ParsePolicyTest, LaterDuplicateReplacesEarlierAndBlanksAreIgnored) {
  const PolicyDirectives directives = ParsePolicy(
      " img-src a b ;;script-src  x; img-src c;\tfont-src 'self' ; ");
  ASSERT_EQ(directives.size(), 3u);
  EXPECT_EQ(SourcesOf(directives, "img-src"), (Sources{"c"}));
  EXPECT_EQ(SourcesOf(directives, "script-src"), (Sources{"x"}));
  EXPECT_EQ(SourcesOf(directives, "font-src"), (Sources{"'self'"}));
  EXPECT_EQ(WritePolicy(directives),
            "img-src c; script-src x; font-src 'self'");
}

TEST(ParsePolicyTest, DirectiveNamesIgnoreAsciiCase) {
  const PolicyDirectives directives =
      ParsePolicy("Script-Src a; img-src b; SCRIPT-SRC c d; IMG-src e");
  ASSERT_EQ(directives.size(), 2u);
  EXPECT_EQ(directives[0].first, "SCRIPT-SRC");
  EXPECT_EQ(directives[0].second, (Sources{"c", "d"}));
  EXPECT_EQ(directives[1].first, "IMG-src");
  EXPECT_EQ(directives[1].second, (Sources{"e"}));
}

// A policy of many thousand directives must be parsed and completed whole;
// how long that takes is printed by policy_bench, not asserted here.
TEST(CompletePolicyTest, LargePoliciesKeepEveryDirective) {
  std::string policy;
  size_t count = 0;
  while (policy.size() < 64 * 1024) {
    policy += "x-" + std::to_string(count++) + " 'self' a b; ";
  }
  policy += "X-0 last";  // a duplicate, in another case, at the very end
  std::string document;
  for (int i = 0; i < 2000; ++i) {
    document += "<script nonce=\"" + std::string(kScriptNoncePlaceholder) +
                "\"></script>";
  }
  const CompletedDocument done =
      CompletePolicy(policy, document, {"'sha256-A'"}, {});
  const PolicyDirectives directives = ParsePolicy(done.header);
  ASSERT_EQ(directives.size(), count + 1);  // and "script-src"
  EXPECT_EQ(directives[0].first, "X-0");
  EXPECT_EQ(directives[0].second, (Sources{"last"}));
  EXPECT_EQ(directives[count - 1].second, (Sources{"'self'", "a", "b"}));
  EXPECT_EQ(SourcesOf(directives, "script-src").size(), 2000u + 2u);
  EXPECT_EQ(Nonces(done.text).size(), 2000u);
}

TEST(CompletePolicyTest, NoncesAreFreshPerPlaceholderAndAdmitted) {
  const std::string doc =
      std::string("<script nonce=\"") + std::string(kScriptNoncePlaceholder) +
      "\"></script><script nonce=\"" + std::string(kScriptNoncePlaceholder) +
      "\"></script><style nonce=\"" + std::string(kStyleNoncePlaceholder) +
      "\"></style>";
  const CompletedDocument done =
      CompletePolicy("default-src 'none'; script-src 'self'; style-src x", doc,
                     {"'sha256-A'"}, {});
  const std::vector<std::string> nonces = Nonces(done.text);
  ASSERT_EQ(nonces.size(), 3u);
  EXPECT_EQ(std::set<std::string>(nonces.begin(), nonces.end()).size(), 3u);
  EXPECT_EQ(done.text.find("__KESTRAN"), std::string::npos);

  const PolicyDirectives directives = ParsePolicy(done.header);
  EXPECT_EQ(SourcesOf(directives, "script-src"),
            (Sources{"'self'", "'nonce-" + nonces[0] + "'",
                     "'nonce-" + nonces[1] + "'", "'sha256-A'"}));
  EXPECT_EQ(SourcesOf(directives, "style-src"),
            (Sources{"x", "'self'", "'nonce-" + nonces[2] + "'"}));
  EXPECT_EQ(SourcesOf(directives, "default-src"), (Sources{"'none'"}));

  // A second serving makes new nonces.
  const CompletedDocument again =
      CompletePolicy("script-src 'self'", doc, {}, {});
  EXPECT_NE(Nonces(again.text), nonces);
}

TEST(CompletePolicyTest, CreatesMissingDirectivesWithSelf) {
  const CompletedDocument done = CompletePolicy(
      "default-src 'none'", "<p></p>", {"'sha256-A'", "'sha256-B'"},
      {{HashSource::Kind::kStyle, "'sha256-S'"},
       {HashSource::Kind::kScript, "'sha256-C'"}});
  const PolicyDirectives directives = ParsePolicy(done.header);
  EXPECT_EQ(SourcesOf(directives, "script-src"),
            (Sources{"'self'", "'sha256-A'", "'sha256-B'", "'sha256-C'"}));
  EXPECT_EQ(SourcesOf(directives, "style-src"),
            (Sources{"'self'", "'sha256-S'"}));
  EXPECT_EQ(done.text, "<p></p>");
}

TEST(CompletePolicyTest, LeavesDirectivesAloneWithoutNoncesOrHashes) {
  const std::string policy = "script-src 'unsafe-inline'; style-src a";
  const CompletedDocument done = CompletePolicy(policy, "<p></p>", {}, {});
  EXPECT_EQ(done.header, policy);
}

// Hashes and nonces join the directive the policy has, whatever its case,
// rather than a second one the web view would ignore.
TEST(CompletePolicyTest, CompletesDirectivesNamedInAnyCase) {
  const std::string doc =
      "<style nonce=\"" + std::string(kStyleNoncePlaceholder) + "\"></style>";
  const CompletedDocument done = CompletePolicy(
      "Default-Src 'none'; SCRIPT-SRC 'unsafe-inline'; Style-SRC 'self' x", doc,
      {"'sha256-A'"}, {});
  const PolicyDirectives directives = ParsePolicy(done.header);
  ASSERT_EQ(directives.size(), 3u);
  EXPECT_EQ(directives[1].first, "SCRIPT-SRC");
  EXPECT_EQ(directives[1].second,
            (Sources{"'unsafe-inline'", "'self'", "'sha256-A'"}));
  EXPECT_EQ(directives[2].first, "Style-SRC");
  ASSERT_EQ(Nonces(done.text).size(), 1u);
  EXPECT_EQ(directives[2].second,
            (Sources{"'self'", "x", "'nonce-" + Nonces(done.text)[0] + "'"}));
}

TEST(CompletePolicyTest, CompletesTheLastOfDuplicatedDirectives) {
  const CompletedDocument done = CompletePolicy(
      "script-src a; img-src b; script-src 'self' c", "", {"'sha256-A'"}, {});
  const PolicyDirectives directives = ParsePolicy(done.header);
  EXPECT_EQ(directives.size(), 2u);
  EXPECT_EQ(SourcesOf(directives, "script-src"),
            (Sources{"'self'", "c", "'sha256-A'"}));
}

}  // namespace
}  // namespace kestran
