// Checks on the page as this build packed it: what the web view really gets.
#include "embedded_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "content_policy.h"
#include "pack/fixture_store.h"
#include "request_answer.h"

namespace kestran {
namespace {

constexpr char kOrigin[] = "kestran://localhost";

Answer Serve(const std::string& url) {
  return AnswerRequest(EmbeddedAssetStore(), kOrigin, ConfiguredPolicy(), url);
}

std::optional<std::string> Header(const Answer& answer,
                                  const std::string& name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::vector<std::string> Sources(const PolicyDirectives& directives,
                                 const std::string& name) {
  for (const auto& [directive, sources] : directives) {
    if (directive == name) return sources;
  }
  return {};
}

TEST(EmbeddedAssetsTest, ThePageFilesAreTypedAndOnlyHtmlHasAPolicy) {
  const struct {
    const char* url;
    const char* type;
    bool policy;
  } cases[] = {
      {"kestran://localhost/index.html", "text/html", true},
      {"kestran://localhost/app.js", "text/javascript", false},
      {"kestran://localhost/style.css", "text/css", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Answer answer = Serve(c.url);
    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(answer.body.empty());
    EXPECT_EQ(Header(answer, "Content-Type"), c.type);
    EXPECT_EQ(Header(answer, "Content-Security-Policy").has_value(), c.policy);
  }
  // The page is packed with its settings filled in.
  for (const char* key : {"/index.html", "/app.js", "/style.css"}) {
    EXPECT_EQ(EmbeddedAssetStore().Read(key)->find("%%"), std::string::npos)
        << key;
  }
}

TEST(EmbeddedAssetsTest, EntryDocumentPolicyAdmitsExactlyTheServedScript) {
  const std::string script = Serve("kestran://localhost/app.js").body;
  const Answer entry = Serve(kOrigin);
  const PolicyDirectives served =
      ParsePolicy(Header(entry, "Content-Security-Policy").value_or(""));
  const PolicyDirectives configured = ParsePolicy(ConfiguredPolicy());

  EXPECT_EQ(served.size(), 7u);
  EXPECT_EQ(Sources(served, "script-src"),
            (std::vector<std::string>{"'self'", "'unsafe-inline'",
                                      testing::HashSourceOf(script)}));
  // Every other directive is served as configured.
  for (const auto& [name, sources] : configured) {
    if (name == "script-src") continue;
    EXPECT_EQ(Sources(served, name), sources) << name;
  }
  EXPECT_EQ(Sources(served, "style-src").size(), 3u);
}

TEST(EmbeddedAssetsTest, ServingTwiceGivesTheSamePolicy) {
  auto sorted_directives = [](const Answer& answer) {
    PolicyDirectives d =
        ParsePolicy(Header(answer, "Content-Security-Policy").value_or(""));
    std::sort(d.begin(), d.end());
    return d;
  };
  const Answer first = Serve("kestran://localhost/");
  const Answer second = Serve("kestran://localhost/wallet");
  EXPECT_EQ(sorted_directives(first), sorted_directives(second));
  EXPECT_EQ(first.body, second.body);
}

}  // namespace
}  // namespace kestran
