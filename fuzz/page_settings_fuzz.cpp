// The packer's filling of page settings into page files. Invariants: text
// without "%%" is kept as it is; a fill that succeeds leaves no placeholder
// of a known setting behind; a refusal names a placeholder that the text
// really holds and that has no setting.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "pack/placeholders.h"

namespace {

using kestran::fuzz::Contains;
using kestran::fuzz::Require;

// Values hold no "%" and no name characters, so a value can never complete
// a placeholder with the text around it; what is left after filling can
// only be what the filling missed.
const std::map<std::string, std::string>& Settings() {
  static const auto* settings = new std::map<std::string, std::string>{
      {"API_BASE", "http://a.example:/"},
      {"QR_BASE", "https://q.example"},
      {"X", "x"},
  };
  return *settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = kestran::FillPlaceholders(text, Settings());

  if (const auto* error = std::get_if<kestran::PlaceholderError>(&result)) {
    const std::string& message = error->message;
    const size_t open = message.find("%%");
    Require(open != std::string::npos, "a refusal names its placeholder");
    const std::string placeholder = message.substr(open);
    Require(Contains(text, placeholder),
            "the named placeholder is in the text");
    const std::string name = placeholder.substr(2, placeholder.size() - 4);
    Require(Settings().count(name) == 0, "only unknown names are refused");
    return 0;
  }

  const std::string& filled = std::get<std::string>(result);
  Require(Contains(text, "%%") || filled == text,
          "text without placeholders is kept as it is");
  for (const auto& [name, value] : Settings()) {
    Require(!Contains(filled, "%%" + name + "%%"),
            "no placeholder of a known setting is left");
  }
  return 0;
}
