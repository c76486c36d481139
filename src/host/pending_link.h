// The `monero:` link handed to the program (from the command line, or from a
// later start that hands it over to the running one), waiting for the page
// to take it. Any web page can make such a link, so it is hostile input: the
// host only checks its form and passes it on as text, and the page can only
// fill its send form from it.
//
// One slot: a newer link replaces the one waiting, and taking it empties the
// slot. Platform-free; main thread only.
#ifndef KESTRAN_HOST_PENDING_LINK_H_
#define KESTRAN_HOST_PENDING_LINK_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestran {

// Far longer than any payment request (an address of 106 characters, an
// amount, a short description).
inline constexpr std::size_t kMaxLinkBytes = 4096;

// Why `text` is not a link the page may be given, or empty when it is: at
// most kMaxLinkBytes bytes of well-formed UTF-8 without control characters
// (C0, DEL, C1), starting with the scheme "monero:" in any case. The reason
// never quotes the text.
std::string LinkRefusal(std::string_view text);

class PendingLink {
 public:
  // Keeps `text` as the waiting link, in place of any other, when it is one;
  // otherwise drops it with a line on stderr that says why (not what) and
  // leaves the slot as it was. Returns whether it was kept.
  bool Offer(std::string_view text);
  // The waiting link, which leaves the slot; empty when none waits.
  std::optional<std::string> Take();

 private:
  std::optional<std::string> link_;
};

}  // namespace kestran

#endif  // KESTRAN_HOST_PENDING_LINK_H_
