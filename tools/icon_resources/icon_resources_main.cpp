// Build tool: writes the program's Windows icon file from icons/icon.png.
//
// Usage: kestran_icon_resources <icon.png> <output.ico>
// Exits with status 1 and a message on stderr when the picture is not a
// 256 x 256 RGBA PNG, so a wrong icon stops the build.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "icon_file.h"
#include "png_read.h"

namespace {

bool Fail(const std::string& message) {
  std::fprintf(stderr, "kestran_icon_resources: %s\n", message.c_str());
  return false;
}

bool ReadPicture(const char* path, std::string& file, kestran::Rgba& picture) {
  kestran::PngRead read = kestran::ReadPng(path);
  if (!read.picture) return Fail(read.error);
  // The PNG goes into the icon group as it is, so it has to be the format
  // that entry promises: 256 x 256, 8 bits per channel, RGBA.
  if (read.picture->width != 256 || read.picture->height != 256 ||
      !read.picture->storedAsRgba8) {
    return Fail(std::string(path) + ": the icon must be a 256 x 256 RGBA PNG");
  }
  file = std::move(read.picture->file);
  picture.side = 256;
  picture.pixels = std::move(read.picture->rgba);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: kestran_icon_resources <icon.png> <output.ico>\n");
    return 1;
  }
  std::string png;
  kestran::Rgba picture;
  if (!ReadPicture(argv[1], png, picture)) return 1;
  std::vector<kestran::Rgba> bitmaps;
  for (int side : kestran::kBitmapSides) {
    bitmaps.push_back(kestran::ScaleDown(picture, side));
  }
  const std::string ico = kestran::IconFile(png, bitmaps);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(ico.data(), static_cast<std::streamsize>(ico.size()));
  out.close();
  if (!out) {
    Fail(std::string("cannot write ") + argv[2]);
    return 1;
  }
  return 0;
}
