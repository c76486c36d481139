// Build tool: writes the program's icon at the icon theme's sizes.
//
// Usage: kestran_icon_sizes <icon.png> <side> <out.png> [<side> <out.png>...]
// Each <out.png> is a <side> x <side> RGBA PNG resized from <icon.png> (see
// resample.h for the filters). Exits with status 1 and a message on stderr
// when a picture cannot be read or written, so a broken icon stops the build.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "linear_light.h"
#include "png_read.h"
#include "resample.h"

namespace {

bool Fail(const std::string& message) {
  std::fprintf(stderr, "kestran_icon_sizes: %s\n", message.c_str());
  return false;
}

// Straight 8-bit RGBA; linear_light.h converts it for filtering.
constexpr png_uint_32 kFormat = PNG_FORMAT_RGBA;

bool Read(const char* path, kestran::Picture& picture) {
  const kestran::PngRead read = kestran::ReadPng(path);
  if (!read.picture) return Fail(read.error);
  picture = kestran::FromSrgb8(read.picture->width, read.picture->height,
                               read.picture->rgba);
  return true;
}

bool Write(const char* path, const kestran::Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = kFormat;
  const std::vector<png_byte> rgba = kestran::ToSrgb8(picture);
  if (!png_image_write_to_file(&image, path, /*convert_to_8bit=*/0, rgba.data(),
                               0, nullptr)) {
    return Fail(std::string(path) + ": " + image.message);
  }
  return true;
}

bool ParseSide(const char* text, png_uint_32& side) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value == 0 || value > 4096) {
    return Fail(std::string("not a side in pixels: ") + text);
  }
  side = static_cast<png_uint_32>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr,
                 "usage: kestran_icon_sizes <icon.png> <side> <out.png> "
                 "[<side> <out.png>...]\n");
    return 1;
  }
  kestran::Picture source;
  if (!Read(argv[1], source)) return 1;
  for (int i = 2; i < argc; i += 2) {
    png_uint_32 side = 0;
    if (!ParseSide(argv[i], side)) return 1;
    if (!Write(argv[i + 1], kestran::Resample(source, side, side))) return 1;
  }
  return 0;
}
