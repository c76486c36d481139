// Reading a PNG file for the icon tools (kestran_icon_pixels,
// kestran_icon_resources, kestran_icon_sizes), through libpng's simplified
// API. Thread-safe: each call works on its own data.
#ifndef KESTRAN_TOOLS_PNG_PNG_READ_H_
#define KESTRAN_TOOLS_PNG_PNG_READ_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestran {

struct PngPicture {
  std::string file;  // the file's bytes, as read
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Whether the file itself holds 8-bit straight RGBA, so that its bytes can
  // be embedded as such a picture without converting.
  bool storedAsRgba8 = false;
  // The pixels as straight (not premultiplied) 8-bit RGBA in sRGB, rows
  // top-down, whatever format the file stores.
  std::vector<unsigned char> rgba;
};

struct PngRead {
  std::optional<PngPicture> picture;
  std::string error;  // "<path>: <reason>" when picture is empty
};

// Reads and decodes the PNG file at `path`.
PngRead ReadPng(const std::string& path);

}  // namespace kestran

#endif  // KESTRAN_TOOLS_PNG_PNG_READ_H_
