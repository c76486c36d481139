#include "json_string.h"

#include <gtest/gtest.h>

#include <string>

namespace kestran {
namespace {

TEST(JsonStringTest, QuotesAndEscapes) {
  const struct {
    std::string text;
    std::string json;
  } kCases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\tnl\n", "\"tab\\u0009nl\\u000a\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1f\x7f", "\"\\u001f\x7f\""},  // DEL is not a JSON control byte
      {"caf\xC3\xA9 \xE2\x80\x94", "\"caf\xC3\xA9 \xE2\x80\x94\""},
      {"/</script>", "\"/</script>\""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(JsonString(c.text), c.json) << c.text;
  }
}

}  // namespace
}  // namespace kestran
