#include "pack/placeholders.h"

namespace kestran {
namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::variant<std::string, PlaceholderError> FillPlaceholders(
    std::string_view text, const std::map<std::string, std::string>& settings) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find("%%", i);
    if (open == std::string_view::npos) break;
    size_t end = open + 2;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    const bool placeholder = end > open + 2 && text.substr(end, 2) == "%%";
    if (!placeholder) {
      // Not a placeholder ("%%" in a style sheet or a string): keep one "%"
      // and look again from the next.
      out.append(text.substr(i, open + 1 - i));
      i = open + 1;
      continue;
    }
    const std::string name(text.substr(open + 2, end - open - 2));
    const auto setting = settings.find(name);
    if (setting == settings.end()) {
      return PlaceholderError{"unknown placeholder %%" + name + "%%"};
    }
    out.append(text.substr(i, open - i));
    out.append(setting->second);
    i = end + 2;
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace kestran
