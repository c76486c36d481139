#include "host/pending_link.h"

#include <cstdio>
#include <utility>

#include "core/ascii.h"
#include "core/text_decoding.h"

namespace kestran {
namespace {

constexpr std::string_view kScheme = "monero:";

// C0 controls and DEL as bytes; C1 controls (U+0080 to U+009F) as their
// UTF-8 form, C2 80 to C2 9F.
bool HasControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

bool StartsWithScheme(std::string_view text) {
  if (text.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (AsciiLower(text[i]) != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

std::string LinkRefusal(std::string_view text) {
  if (text.size() > kMaxLinkBytes) return "it is too long";
  if (!IsValidUtf8(text)) return "it is not well-formed text";
  if (HasControl(text)) return "it holds control characters";
  if (!StartsWithScheme(text)) return "it is not a monero: link";
  return "";
}

bool PendingLink::Offer(std::string_view text) {
  const std::string refusal = LinkRefusal(text);
  if (!refusal.empty()) {
    std::fprintf(stderr, "kestran: a link was dropped: %s\n", refusal.c_str());
    return false;
  }
  link_ = std::string(text);
  return true;
}

std::optional<std::string> PendingLink::Take() {
  std::optional<std::string> taken = std::move(link_);
  link_.reset();
  return taken;
}

}  // namespace kestran
