// Build tool: writes the program's Windows icon file from icons/icon.png.
//
// Usage: kestran_icon_resources <icon.png> <output.ico>
// Exits with status 1 and a message on stderr when the picture is not a
// 256 x 256 RGBA PNG, so a wrong icon stops the build.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "icon_file.h"

namespace {

bool Fail(const std::string &message) {
  std::fprintf(stderr, "kestran_icon_resources: %s\n", message.c_str());
  return false;
}

bool ReadPicture(const char *path, std::string &file, kestran::Rgba &picture) {
  std::ifstream in(path, std::ios::binary);
  file.assign(std::istreambuf_iterator<char>(in), {});
  if (!in && !in.eof())
    return Fail(std::string("cannot read ") + path);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    return Fail(std::string(path) + ": " + image.message);
  }
  // The PNG goes into the icon group as it is, so it has to be the format
  // that entry promises: 256 x 256, 8 bits per channel, RGBA.
  if (image.width != 256 || image.height != 256 ||
      image.format != PNG_FORMAT_RGBA) {
    png_image_free(&image);
    return Fail(std::string(path) + ": the icon must be a 256 x 256 RGBA PNG");
  }
  picture.side = 256;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0,
                             nullptr)) {
    return Fail(std::string(path) + ": " + image.message);
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: kestran_icon_resources <icon.png> <output.ico>\n");
    return 1;
  }
  std::string png;
  kestran::Rgba picture;
  if (!ReadPicture(argv[1], png, picture))
    return 1;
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
