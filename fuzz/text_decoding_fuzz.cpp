// Decoding of request addresses. Invariants: the UTF-8 repair always gives
// valid UTF-8 (checked by an independent decoder), keeps valid text as it
// is and is idempotent; percent-decoding never grows the text, keeps text
// without "%" and undoes a full percent-encoding; a request path is always
// valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "request_path.h"
#include "text_decoding.h"

namespace {

using kestran::fuzz::Require;

// Decodes code point by code point and rejects overlong forms, surrogates
// and values above U+10FFFF: a second opinion on what valid UTF-8 is.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length]) return false;
    if (code >= 0xD800 && code <= 0xDFFF) return false;
    if (code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

std::string PercentEncodeAll(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789aBcDeF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string repaired = kestran::ToValidUtf8(input);
  Require(IsValidUtf8(repaired), "the repair gives valid UTF-8");
  Require(kestran::ToValidUtf8(repaired) == repaired,
          "the repair is idempotent");
  Require(!IsValidUtf8(input) || repaired == input,
          "valid UTF-8 is kept as it is");

  const std::string decoded = kestran::PercentDecode(input);
  Require(decoded.size() <= input.size(), "decoding never grows the text");
  Require(input.find('%') != std::string_view::npos || decoded == input,
          "text without escapes is kept as it is");
  Require(kestran::PercentDecode(PercentEncodeAll(input)) == input,
          "decoding undoes a full encoding");

  const std::string path = kestran::RequestPath(
      "kestran://localhost", "kestran://localhost/" + std::string(input));
  Require(IsValidUtf8(path), "a request path is valid UTF-8");
  return 0;
}
