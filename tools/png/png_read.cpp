#include "png_read.h"

#include <png.h>

#include <fstream>
#include <iterator>
#include <utility>

namespace kestran {

PngRead ReadPng(const std::string& path) {
  PngPicture picture;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, path + ": cannot open the file"};
  picture.file.assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return {std::nullopt, path + ": cannot read the file"};

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, picture.file.data(),
                                        picture.file.size())) {
    return {std::nullopt, path + ": " + image.message};
  }
  picture.width = image.width;
  picture.height = image.height;
  picture.storedAsRgba8 = image.format == PNG_FORMAT_RGBA;
  image.format = PNG_FORMAT_RGBA;
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0,
                             nullptr)) {
    return {std::nullopt, path + ": " + image.message};
  }
  return {std::move(picture), ""};
}

}  // namespace kestran
