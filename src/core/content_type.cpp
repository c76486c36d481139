#include "content_type.h"

#include <array>
#include <cctype>
#include <optional>

#include "ascii.h"

namespace kestran {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// The leading tags by which HTML is told from other text: each must be
// followed by a space or ">" so that "<bold" is not "<b".
bool LooksLikeHtml(std::string_view bytes) {
  static constexpr std::array<std::string_view, 17> kTags = {"<!DOCTYPE HTML",
                                                             "<HTML",
                                                             "<HEAD",
                                                             "<SCRIPT",
                                                             "<IFRAME",
                                                             "<H1",
                                                             "<DIV",
                                                             "<FONT",
                                                             "<TABLE",
                                                             "<A",
                                                             "<STYLE",
                                                             "<TITLE",
                                                             "<B",
                                                             "<BODY",
                                                             "<BR",
                                                             "<P",
                                                             "<!--"};
  size_t start = 0;
  while (start < bytes.size() && IsAsciiWhitespace(bytes[start])) ++start;
  const std::string_view text = bytes.substr(start);
  for (const std::string_view tag : kTags) {
    if (!StartsWithNoCase(text, tag)) continue;
    if (text.size() == tag.size()) continue;
    const char next = text[tag.size()];
    if (next == ' ' || next == '>') return true;
  }
  return false;
}

struct Signature {
  std::string_view magic;
  const char* type;
};

std::optional<std::string> TypeFromSignature(std::string_view bytes) {
  // Only formats that a page file could plausibly be; the page has no
  // executables, media or archives beyond these.
  static constexpr std::array<Signature, 10> kSignatures = {{
      {std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"wOF2", "font/woff2"},
      {"wOFF", "font/woff"},
      {"%PDF-", "application/pdf"},
      {"PK\x03\x04", "application/zip"},
      {std::string_view("\0\0\1\0", 4), "image/vnd.microsoft.icon"},
      {"<?xml", "text/xml"},
  }};
  for (const Signature& s : kSignatures) {
    if (bytes.substr(0, s.magic.size()) == s.magic) return s.type;
  }
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" &&
      bytes.substr(8, 4) == "WEBP") {
    return "image/webp";
  }
  if (LooksLikeHtml(bytes)) return "text/html";
  return std::nullopt;
}

std::string TypeFromExtension(std::string_view path) {
  struct Extension {
    std::string_view name;
    const char* type;
  };
  static constexpr std::array<Extension, 16> kExtensions = {{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  const size_t dot = path.rfind('.');
  const std::string_view ext =
      dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const Extension& e : kExtensions) {
    if (e.name == ext) return e.type;
  }
  return "text/html";
}

}  // namespace

std::string ContentTypeOf(std::string_view bytes, std::string_view path) {
  if (!EndsWith(path, ".svg")) {
    if (auto sniffed = TypeFromSignature(bytes)) return *sniffed;
  }
  return TypeFromExtension(path);
}

}  // namespace kestran
