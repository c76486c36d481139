// The packer's filling of page settings (pack/placeholders.h).
#include "pack/placeholders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

namespace kestran {
namespace {

TEST(FillPlaceholdersTest, FillsKnownNamesAndRefusesUnknownOnes) {
  const std::map<std::string, std::string> settings = {
      {"API_BASE", "https://wallet.example"}, {"Q", "%%API_BASE%%"}};
  const struct {
    const char* in;
    const char* out;  // nullptr: the build must fail
  } cases[] = {
      {"", ""},
      {"const A='%%API_BASE%%';", "const A='https://wallet.example';"},
      {"%%API_BASE%%/x/%%API_BASE%%",
       "https://wallet.example/x/https://wallet.example"},
      {"%%Q%%", "%%API_BASE%%"},  // values are not filled again
      {"width: 100%%; 50%", "width: 100%%; 50%"},
      {"%%%API_BASE%%", "%https://wallet.example"},
      {"%%api_base%%", "%%api_base%%"},  // not a placeholder name
      {"%%%%", "%%%%"},
      {"%%ICON_CDN%%", nullptr},
      {"ok %%API_BASE%% then %%NOPE%%", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const auto result = FillPlaceholders(c.in, settings);
    if (c.out == nullptr) {
      ASSERT_TRUE(std::holds_alternative<PlaceholderError>(result));
      EXPECT_NE(std::get<PlaceholderError>(result).message.find("%%"),
                std::string::npos);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result));
      EXPECT_EQ(std::get<std::string>(result), c.out);
    }
  }
}

}  // namespace
}  // namespace kestran
