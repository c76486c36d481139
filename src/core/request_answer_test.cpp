#include "request_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pack/fixture_store.h"

namespace kestran {
namespace {

constexpr char kOrigin[] = "kestran://localhost";
constexpr char kPolicy[] = "default-src 'self'; script-src 'self'";

const std::string kIndex = "<!DOCTYPE html>\n<html><body>entry</body></html>";
const std::string kScript = "'use strict';\nconsole.log(1);\n";
const std::string kStyle = "body { color: red; }\n";
const std::string kAbout = "<!doctype html><p>about</p>";
const std::string kDocsIndex = "<html><p>docs</p></html>";
const std::string kLogo = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";

const AssetStore& Store() {
  static const AssetStore store = testing::MakeFixtureStore({
      {"/index.html", kIndex},
      {"/app.js", kScript},
      {"/style.css", kStyle},
      {"/about.html", kAbout},
      {"/docs/index.html", kDocsIndex},
      {"/logo.svg", kLogo},
  });
  return store;
}

std::optional<std::string> Header(const Answer& answer,
                                  const std::string& name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

struct RequestCase {
  const char* url;
  const std::string* body;  // expected content
  const char* type;
  bool has_policy;
};

// Every address form the web view may produce, and the file that must answer.
TEST(AnswerRequestTest, AddressesFindTheirFiles) {
  const RequestCase cases[] = {
      {"kestran://localhost", &kIndex, "text/html", true},
      {"kestran://localhost/", &kIndex, "text/html", true},
      {"kestran://localhost/index.html", &kIndex, "text/html", true},
      {"kestran://localhost/app.js", &kScript, "text/javascript", false},
      {"kestran://localhost/app.js?v=2", &kScript, "text/javascript", false},
      {"kestran://localhost/app.js#top", &kScript, "text/javascript", false},
      {"kestran://localhost/app.js?a=/x#y", &kScript, "text/javascript", false},
      {"kestran://localhost/style.css", &kStyle, "text/css", false},
      {"kestran://localhost/style.css/", &kStyle, "text/css", false},
      {"kestran://localhost/%61pp.js", &kScript, "text/javascript", false},
      {"kestran://localhost/logo.svg", &kLogo, "image/svg+xml", false},
      // Only an exact key names a file. Addresses that reach one only after
      // folding "//", "/.", "\\" or an escaped separator are unknown paths:
      // the entry document, typed as such and with its policy.
      {"kestran://localhost/./app.js", &kIndex, "text/html", true},
      {"kestran://localhost//app.js", &kIndex, "text/html", true},
      {"kestran://localhost/app.js//", &kIndex, "text/html", true},
      {"kestran://localhost/app.js%2f", &kIndex, "text/html", true},
      {"kestran://localhost/app.js%2F", &kIndex, "text/html", true},
      {"kestran://localhost/app.js%5c", &kIndex, "text/html", true},
      {"kestran://localhost/app.js\\", &kIndex, "text/html", true},
      {"kestran://localhost/app.js/.", &kIndex, "text/html", true},
      {"kestran://localhost/app.js/./", &kIndex, "text/html", true},
      {"kestran://localhost/style.css//", &kIndex, "text/html", true},
      {"kestran://localhost/style.css%2f/", &kIndex, "text/html", true},
      {"kestran://localhost/about.html//", &kIndex, "text/html", true},
      {"kestran://localhost/sub/./app.js", &kIndex, "text/html", true},
      // An unknown picture is still the entry document, never an image.
      {"kestran://localhost/missing.svg", &kIndex, "text/html", true},
      {"kestran://localhost/logo.svg/", &kLogo, "image/svg+xml", false},
      {"kestran://localhost/logo.svg//", &kIndex, "text/html", true},
      {"kestran://localhost/icons/btc.svg", &kIndex, "text/html", true},
      {"kestran://localhost/app.js.svg", &kIndex, "text/html", true},
      // "/wallet", "/wallet.html" and "/wallet/index.html" miss; the entry
      // document answers and is typed by its doctype.
      {"kestran://localhost/wallet", &kIndex, "text/html", true},
      {"kestran://localhost/about", &kAbout, "text/html", true},
      {"kestran://localhost/docs", &kDocsIndex, "text/html", true},
      {"kestran://localhost/docs/", &kDocsIndex, "text/html", true},
      // Bad escapes and bad UTF-8 are kept or replaced, never fatal.
      {"kestran://localhost/%zz", &kIndex, "text/html", true},
      {"kestran://localhost/%4", &kIndex, "text/html", true},
      {"kestran://localhost/%", &kIndex, "text/html", true},
      {"kestran://localhost/%ff.js", &kIndex, "text/html", true},
      // An address outside the origin has an empty path: the entry document.
      {"/app.js", &kIndex, "text/html", true},
      {"http://kestran.localhost/app.js", &kIndex, "text/html", true},
      {"", &kIndex, "text/html", true},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.url);
    const Answer answer = AnswerRequest(Store(), kOrigin, kPolicy, c.url);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, *c.body);
    EXPECT_EQ(Header(answer, "Content-Type"), c.type);
    EXPECT_EQ(Header(answer, "Content-Security-Policy").has_value(),
              c.has_policy);
    EXPECT_EQ(Header(answer, "Access-Control-Allow-Origin"), kOrigin);
  }
}

TEST(AnswerRequestTest, SendsOnlyItsThreeHeadersInOrder) {
  const Answer html = AnswerRequest(Store(), kOrigin, kPolicy, kOrigin);
  ASSERT_EQ(html.headers.size(), 3u);
  EXPECT_EQ(html.headers[0].first, "Access-Control-Allow-Origin");
  EXPECT_EQ(html.headers[1].first, "Content-Type");
  EXPECT_EQ(html.headers[2].first, "Content-Security-Policy");

  const Answer script =
      AnswerRequest(Store(), kOrigin, kPolicy, "kestran://localhost/app.js");
  EXPECT_EQ(script.headers.size(), 2u);
}

TEST(AnswerRequestTest, WithoutPolicyHtmlCarriesNoPolicyHeader) {
  const Answer answer = AnswerRequest(Store(), kOrigin, std::nullopt, kOrigin);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, kIndex);
  EXPECT_FALSE(Header(answer, "Content-Security-Policy"));
}

TEST(AnswerRequestTest, TheOriginGivenIsTheOneAllowed) {
  const Answer answer =
      AnswerRequest(Store(), "http://kestran.localhost", kPolicy,
                    "http://kestran.localhost/app.js");
  EXPECT_EQ(answer.body, kScript);
  EXPECT_EQ(Header(answer, "Access-Control-Allow-Origin"),
            "http://kestran.localhost");
}

TEST(AnswerRequestTest, DamagedEntryFallsThroughToTheNextStep) {
  const AssetStore store = testing::MakeFixtureStore({{"/index.html", kIndex},
                                                      {"/app.js", kScript},
                                                      {"/about", "damaged"},
                                                      {"/about.html", kAbout}},
                                                     {"/app.js", "/about"});
  const Answer script =
      AnswerRequest(store, kOrigin, kPolicy, "kestran://localhost/app.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, kIndex);
  // Typed by the file that answered, and carrying that file's policy.
  EXPECT_EQ(Header(script, "Content-Type"), "text/html");
  EXPECT_TRUE(Header(script, "Content-Security-Policy"));

  const Answer about =
      AnswerRequest(store, kOrigin, kPolicy, "kestran://localhost/about");
  EXPECT_EQ(about.body, kAbout);
}

TEST(AnswerRequestTest, MissingOrDamagedEntryDocumentIs500) {
  const AssetStore damaged = testing::MakeFixtureStore(
      {{"/index.html", kIndex}, {"/app.js", kScript}}, {"/index.html"});
  const AssetStore missing = testing::MakeFixtureStore({{"/app.js", kScript}});
  for (const AssetStore* store : {&damaged, &missing}) {
    const Answer answer =
        AnswerRequest(*store, kOrigin, kPolicy, "kestran://localhost/wallet/");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "asset not found: wallet");
    EXPECT_EQ(Header(answer, "Content-Type"), "text/plain");
    EXPECT_EQ(Header(answer, "Access-Control-Allow-Origin"), kOrigin);
    EXPECT_FALSE(Header(answer, "Content-Security-Policy"));

    // The rest of the store still answers.
    EXPECT_EQ(
        AnswerRequest(*store, kOrigin, kPolicy, "kestran://localhost/app.js")
            .body,
        kScript);
  }
  const Answer root = AnswerRequest(missing, kOrigin, kPolicy, kOrigin);
  EXPECT_EQ(root.body, "asset not found: index.html");
}

TEST(AnswerRequestTest, HtmlIsServedAsValidUtf8OtherFilesByteForByte) {
  const std::string bad_html =
      "<!DOCTYPE html><p>a\xff"
      "b</p>";
  const std::string bad_script = "x\xff";
  const AssetStore store = testing::MakeFixtureStore(
      {{"/index.html", bad_html}, {"/app.js", bad_script}});
  EXPECT_EQ(AnswerRequest(store, kOrigin, kPolicy, kOrigin).body,
            "<!DOCTYPE html><p>a\xEF\xBF\xBD"
            "b</p>");
  EXPECT_EQ(
      std::string(AnswerRequest(store, kOrigin, std::nullopt, kOrigin).body),
      "<!DOCTYPE html><p>a\xEF\xBF\xBD"
      "b</p>");
  EXPECT_EQ(
      AnswerRequest(store, kOrigin, kPolicy, "kestran://localhost/app.js").body,
      bad_script);
}

// A file that the web view would render as a document gets the policy,
// whatever its name: no stored file can be shown as a page without it.
TEST(AnswerRequestTest, EveryHtmlAnswerCarriesThePolicy) {
  const AssetStore store = testing::MakeFixtureStore({
      {"/index.html", kIndex},
      {"/notes.txt", "<html><script>alert(1)</script></html>"},
      {"/LICENSE", "MIT License"},
      {"/data.json", "{}"},
  });
  const struct {
    const char* url;
    const char* type;
  } cases[] = {
      {"kestran://localhost/notes.txt", "text/html"},
      {"kestran://localhost/LICENSE", "text/html"},
      {"kestran://localhost/data.json", "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Answer answer = AnswerRequest(store, kOrigin, kPolicy, c.url);
    EXPECT_EQ(Header(answer, "Content-Type"), c.type);
    EXPECT_EQ(Header(answer, "Content-Security-Policy").has_value(),
              std::string(c.type) == "text/html");
  }
}

TEST(AnswerRequestTest, HtmlPolicyCarriesTheStoresScriptHash) {
  const Answer answer = AnswerRequest(Store(), kOrigin, kPolicy, kOrigin);
  EXPECT_EQ(Header(answer, "Content-Security-Policy"),
            "default-src 'self'; script-src 'self' " +
                testing::HashSourceOf(kScript));
}

}  // namespace
}  // namespace kestran
