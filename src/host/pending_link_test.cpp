#include "host/pending_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestran {
namespace {

TEST(PendingLink, TakesOnlyMoneroLinksOfBoundedWellFormedText) {
  const std::string address(95, '4');
  const std::string prefix = "monero:" + address + "?tx_description=";
  struct Case {
    std::string text;
    const char* refusal;  // empty: taken
  };
  const std::vector<Case> cases = {
      {"monero:" + address, ""},
      {"MONERO:" + address, ""},
      {"Monero:" + address + "?tx_amount=0.25&recipient_name=Ann%20B", ""},
      {prefix + "caf\xC3\xA9 \xE2\x82\xAC", ""},
      {prefix + std::string(kMaxLinkBytes - prefix.size(), 'a'), ""},
      {prefix + std::string(kMaxLinkBytes - prefix.size() + 1, 'a'),
       "it is too long"},
      {"", "it is not a monero: link"},
      {"monero", "it is not a monero: link"},
      {"bitcoin:" + address, "it is not a monero: link"},
      {" monero:" + address, "it is not a monero: link"},
      {"https://example.com/?monero:x", "it is not a monero: link"},
      {"javascript:alert(1)//monero:", "it is not a monero: link"},
      {"mon\xC3\xA9ro:x", "it is not a monero: link"},
      {"monero:a\nb", "it holds control characters"},
      {"monero:a\rb", "it holds control characters"},
      {std::string("monero:a\0b", 10), "it holds control characters"},
      {"monero:a\tb", "it holds control characters"},
      {"monero:a\x7F", "it holds control characters"},
      {"monero:a\xC2\x85", "it holds control characters"},  // NEL, C1
      {"monero:a\xC2\xA0", ""},                             // no-break space
      {"monero:\xFF", "it is not well-formed text"},
      {"monero:\xED\xA0\x80", "it is not well-formed text"},  // a surrogate
      {"monero:\xC3", "it is not well-formed text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(LinkRefusal(c.text), c.refusal);
    PendingLink link;
    link.Offer("monero:earlier");
    const bool kept = link.Offer(c.text);
    EXPECT_EQ(kept, *c.refusal == '\0');
    // A refused link leaves the waiting one in place.
    EXPECT_EQ(link.Take(), kept ? c.text : "monero:earlier");
  }
}

TEST(PendingLink, OneSlotTheNewestWinsAndTakingEmptiesIt) {
  PendingLink link;
  EXPECT_EQ(link.Take(), std::nullopt);
  EXPECT_TRUE(link.Offer("monero:first"));
  EXPECT_TRUE(link.Offer("monero:second"));
  EXPECT_EQ(link.Take(), "monero:second");
  EXPECT_EQ(link.Take(), std::nullopt);
}

TEST(PendingLink, ADroppedLinkIsNotEchoed) {
  PendingLink link;
  testing::internal::CaptureStderr();
  link.Offer("monero:secret-words\n");
  link.Offer("other:secret-words");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "kestran: a link was dropped: it holds control characters\n"
            "kestran: a link was dropped: it is not a monero: link\n");
}

}  // namespace
}  // namespace kestran
