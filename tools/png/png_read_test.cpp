#include "png_read.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kestran {
namespace {

// Writes a `format` PNG of 2 x 1 pixels to a temporary file.
std::string WriteTestPng(const std::string& name, png_uint_32 format,
                         const std::vector<png_byte>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = format;
  const std::string path = ::testing::TempDir() + name;
  EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0,
                                      nullptr))
      << image.message;
  return path;
}

TEST(PngReadTest, ReadsPixelsAsStraightRgba) {
  const struct {
    const char* name;
    png_uint_32 format;
    std::vector<png_byte> stored;
    bool rgba8;
    std::vector<unsigned char> rgba;
  } kCases[] = {
      {"rgba.png",
       PNG_FORMAT_RGBA,
       {255, 107, 0, 255, 1, 2, 3, 0},
       true,
       {255, 107, 0, 255, 1, 2, 3, 0}},
      {"rgb.png",
       PNG_FORMAT_RGB,
       {255, 107, 0, 10, 20, 30},
       false,
       {255, 107, 0, 255, 10, 20, 30, 255}},
  };
  for (const auto& c : kCases) {
    const std::string path = WriteTestPng(c.name, c.format, c.stored);
    const PngRead read = ReadPng(path);
    ASSERT_TRUE(read.picture.has_value()) << read.error;
    EXPECT_EQ(read.picture->width, 2u) << c.name;
    EXPECT_EQ(read.picture->height, 1u) << c.name;
    EXPECT_EQ(read.picture->storedAsRgba8, c.rgba8) << c.name;
    EXPECT_EQ(read.picture->rgba, c.rgba) << c.name;
    EXPECT_EQ(read.picture->file.substr(1, 3), "PNG") << c.name;
    std::remove(path.c_str());
  }
}

TEST(PngReadTest, FailuresNameTheFile) {
  const std::string missing = ::testing::TempDir() + "no-such-icon.png";
  PngRead read = ReadPng(missing);
  EXPECT_FALSE(read.picture.has_value());
  EXPECT_EQ(read.error.rfind(missing + ": ", 0), 0u) << read.error;

  const std::string text = ::testing::TempDir() + "not-a.png";
  std::ofstream(text) << "not a picture";
  read = ReadPng(text);
  EXPECT_FALSE(read.picture.has_value());
  EXPECT_EQ(read.error.rfind(text + ": ", 0), 0u) << read.error;
  std::remove(text.c_str());
}

}  // namespace
}  // namespace kestran
