// Filling the page settings into page files. Pure functions, thread-safe.
#ifndef KESTRAN_PACK_PLACEHOLDERS_H_
#define KESTRAN_PACK_PLACEHOLDERS_H_

#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace kestran {

struct PlaceholderError {
  std::string message;
};

// Replaces each "%%NAME%%" (NAME of A-Z, 0-9 and "_") with its setting. A
// name without a setting is an error: the page would ship with a dead
// address. Values are not scanned again, so a value cannot inject a
// placeholder.
std::variant<std::string, PlaceholderError> FillPlaceholders(
    std::string_view text, const std::map<std::string, std::string>& settings);

}  // namespace kestran

#endif  // KESTRAN_PACK_PLACEHOLDERS_H_
