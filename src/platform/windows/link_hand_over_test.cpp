/*
 * Tests LinkArgument and ReceivedLink by direct calls, with no window or message involved. A table
 * pairs command lines with the link expected from each, or nothing. The hand-over structures are
 * built by hand, and each refused one that is not null differs from an accepted one in a single
 * field.
 */
#include "platform/windows/link_hand_over.h"

#include <gtest/gtest.h>

#include <string>

#include "host/pending_link.h"

namespace kestran::win {
namespace {

TEST(LinkArgument, TakesOnlyAFirstArgumentWithTheLinkScheme) {
  struct Row {
    const wchar_t* command_line;
    std::optional<std::string> link;
  };
  // The scheme test compares seven characters from the very start: "monero" ends after six and
  // fails, and the quoted argument with a leading space fails at its first character.
  const Row rows[] = {
      // As the registered command starts the program.
      {LR"("C:\Programs\Kestran\kestran.exe" "monero:4Ab?tx_amount=1.5")",
       "monero:4Ab?tx_amount=1.5"},
      {L"kestran.exe MONERO:4Ab", "MONERO:4Ab"},
      {L"kestran.exe Monero:", "Monero:"},
      // UTF-16 becomes UTF-8.
      {L"kestran.exe \"monero:4Ab?tx_description=Caf\u00e9 \u20ac\U0001F600\"",
       "monero:4Ab?tx_description=Caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80"},
      // A lone surrogate keeps its bytes, for the slot to refuse.
      {L"kestran.exe monero:a\xD800z", "monero:a\xED\xA0\x80z"},
      {L"kestran.exe", std::nullopt},
      {L"kestran.exe \"\"", std::nullopt},
      {L"kestran.exe --help", std::nullopt},
      {L"kestran.exe https://example.invalid/monero:4Ab", std::nullopt},
      {L"kestran.exe monero", std::nullopt},
      {L"kestran.exe \" monero:4Ab\"", std::nullopt},
      // Only the first argument counts.
      {L"kestran.exe --flag monero:4Ab", std::nullopt},
      {L"kestran.exe monero:4Ab monero:5Cd", "monero:4Ab"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(LinkArgument(row.command_line), row.link)
        << testing::PrintToString(std::wstring(row.command_line));
  }
  // Kept out of the table because the failure text there builds a std::wstring, which a null
  // pointer cannot supply.
  EXPECT_EQ(LinkArgument(nullptr), std::nullopt);
}

TEST(ReceivedLink, TakesOnlyATaggedHandOverOfAtMostTheLongestLink) {
  std::string text = "monero:4Ab?tx_amount=2";
  const std::string longest(kMaxLinkBytes, 'a');
  // The structure only points into the string, which must outlive it; the size is passed
  // separately so that it can disagree with the text.
  const auto data = [](ULONG_PTR tag, const std::string& bytes, DWORD size) {
    COPYDATASTRUCT copy{};
    copy.dwData = tag;
    copy.cbData = size;
    copy.lpData = const_cast<char*>(bytes.data());
    return copy;
  };
  const COPYDATASTRUCT link = data(kLinkDataTag, text, 22);
  EXPECT_EQ(ReceivedLink(&link), text);
  const COPYDATASTRUCT at_limit =
      data(kLinkDataTag, longest, static_cast<DWORD>(longest.size()));
  EXPECT_EQ(ReceivedLink(&at_limit), longest);
  // The text as sent, not checked here: the slot checks it.
  const COPYDATASTRUCT empty = data(kLinkDataTag, text, 0);
  EXPECT_EQ(ReceivedLink(&empty), "");

  const COPYDATASTRUCT other_tag = data(kLinkDataTag + 1, text, 22);
  EXPECT_EQ(ReceivedLink(&other_tag), std::nullopt);
  // One byte over the limit by its count alone; it is refused before any bytes are copied.
  const COPYDATASTRUCT too_long =
      data(kLinkDataTag, longest, static_cast<DWORD>(longest.size() + 1));
  EXPECT_EQ(ReceivedLink(&too_long), std::nullopt);
  // Null is refused here because the count is 22; with a count of zero that check would let it
  // through.
  COPYDATASTRUCT no_bytes = data(kLinkDataTag, text, 22);
  no_bytes.lpData = nullptr;
  EXPECT_EQ(ReceivedLink(&no_bytes), std::nullopt);
  EXPECT_EQ(ReceivedLink(nullptr), std::nullopt);
}

}  // namespace
}  // namespace kestran::win
