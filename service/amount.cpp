#include "service/amount.h"

#include <limits>

namespace kestran::service {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::uint64_t DigitValue(char c) { return static_cast<std::uint64_t>(c - '0'); }

// value * 10 + digit, or false when it would not fit in 64 bits.
bool AppendDigit(std::uint64_t* value, char c) {
  const std::uint64_t digit = DigitValue(c);
  if (*value > (kMax - digit) / 10) return false;
  *value = *value * 10 + digit;
  return true;
}

std::optional<std::uint64_t> Refuse(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> ParseAmount(std::string_view text,
                                         std::string* error) {
  if (text.empty()) return Refuse(error, "The amount is empty");
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) {
    return Refuse(error, "The amount is not a number");
  }
  for (const std::string_view part : {whole, fraction}) {
    for (const char c : part) {
      if (!IsDigit(c)) {
        return Refuse(
            error, "The amount must be a plain decimal number, such as 0.25");
      }
    }
  }
  if (fraction.size() > kAmountDecimals) {
    return Refuse(error, "The amount has more than 12 decimals");
  }
  // The whole part and the 12 decimals form one integer of atomic units.
  std::uint64_t value = 0;
  bool fits = true;
  for (const char c : whole) fits = fits && AppendDigit(&value, c);
  for (std::size_t i = 0; i < kAmountDecimals; ++i) {
    fits = fits && AppendDigit(&value, i < fraction.size() ? fraction[i] : '0');
  }
  if (!fits) return Refuse(error, "The amount is too large");
  return value;
}

std::string FormatAmount(std::uint64_t atomic) {
  std::string text = std::to_string(atomic / kAtomicPerXmr);
  std::string fraction = std::to_string(atomic % kAtomicPerXmr);
  fraction.insert(0, kAmountDecimals - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

std::string FormatUsdValue(std::uint64_t atomic, std::uint64_t price_atomic) {
  // The product needs up to 128 bits; it is in 10^-24 dollars.
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(atomic) * price_atomic;
  const Wide unit =
      static_cast<Wide>(kAtomicPerXmr) * (kAtomicPerXmr / 100);  // one cent
  // Half up, without adding to a product that may fill all 128 bits.
  const Wide cents = product / unit + (product % unit >= unit / 2 ? 1 : 0);
  std::string digits;
  Wide rest = cents;
  do {
    digits.insert(digits.begin(),
                  static_cast<char>('0' + static_cast<int>(rest % 10)));
    rest /= 10;
  } while (rest != 0);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  digits.insert(digits.size() - 2, ".");
  return digits;
}

}  // namespace kestran::service
