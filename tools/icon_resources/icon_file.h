// The Windows icon file of the program: the 256 x 256 picture kept as its PNG
// file, then 128, 64, 48, 32 and 16 pixels as 32-bit bitmaps with alpha and a
// 1-bit mask, in that order. Pure functions; thread-safe.
#ifndef KESTRAN_TOOLS_ICON_RESOURCES_ICON_FILE_H_
#define KESTRAN_TOOLS_ICON_RESOURCES_ICON_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kestran {

// Straight-alpha RGBA pixels, rows top-down.
struct Rgba {
  int side = 0;
  std::vector<uint8_t> pixels;  // side * side * 4
};

// The sizes of the bitmap images, after the 256 PNG.
inline constexpr int kBitmapSides[] = {128, 64, 48, 32, 16};

// `source` scaled to `side` by averaging the area each target pixel covers,
// weighted by alpha, so that transparent pixels lend no colour to the edge.
Rgba ScaleDown(const Rgba& source, int side);

// The icon image of `picture` in the standard layout: a 40-byte bitmap
// header with twice the height, BGRA rows bottom-up, then the 1-bit mask
// (set where the pixel is fully transparent), rows padded to 32 bits.
std::string BitmapImage(const Rgba& picture);

// The whole .ico file: `png` (the 256 picture's PNG file as it is) followed
// by the bitmaps of `bitmaps`, each listed in the directory in this order.
std::string IconFile(const std::string& png, const std::vector<Rgba>& bitmaps);

}  // namespace kestran

#endif  // KESTRAN_TOOLS_ICON_RESOURCES_ICON_FILE_H_
