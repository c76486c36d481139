/*
 * Builds the bytes of an icon file in memory, each number appended low byte first. ScaleDown makes
 * a smaller picture, BitmapImage turns one picture into bytes, and IconFile serialises every
 * bitmap before it writes the directory, because an entry needs the size and offset of its
 * finished image. Callers must pass pictures whose pixels hold side * side * 4 bytes.
 */
#include "icon_file.h"

#include <algorithm>
#include <cmath>

namespace kestran {
namespace {

void PutU16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

// Low half first, so 0x00010002 is written as 02 00 01 00.
void PutU32(std::string& out, uint32_t value) {
  PutU16(out, value & 0xffff);
  PutU16(out, value >> 16);
}

}  // namespace

Rgba ScaleDown(const Rgba& source, int side) {
  Rgba out;
  out.side = side;
  out.pixels.resize(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
  // Source pixels per target pixel, often not whole: 256 to 48 gives 5.333, so target edges fall
  // inside source pixels.
  const double step = static_cast<double>(source.side) / side;
  for (int ty = 0; ty < side; ++ty) {
    for (int tx = 0; tx < side; ++tx) {
      // The source rectangle this pixel covers, and each source pixel's
      // share of it.
      const double x0 = tx * step, x1 = x0 + step;
      const double y0 = ty * step, y1 = y0 + step;
      double sum[4] = {0, 0, 0, 0};  // alpha-weighted colour, then alpha
      for (int sy = static_cast<int>(y0); sy < static_cast<int>(std::ceil(y1));
           ++sy) {
        const double wy =
            std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = static_cast<int>(x0);
             sx < static_cast<int>(std::ceil(x1)); ++sx) {
          // Overlap of this source column with the target pixel. With step 5.333, target column 1
          // spans 5.333 to 10.667: columns 5 and 10 count 0.667, and 6 to 9 count 1.
          const double wx =
              std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
          const size_t at =
              (static_cast<size_t>(sy) * static_cast<size_t>(source.side) +
               static_cast<size_t>(sx)) *
              4;
          const double alpha = source.pixels[at + 3] * wx * wy;
          for (int c = 0; c < 3; ++c)
            sum[c] += source.pixels[at + static_cast<size_t>(c)] * alpha;
          sum[3] += alpha;
        }
      }
      const size_t at = (static_cast<size_t>(ty) * static_cast<size_t>(side) +
                         static_cast<size_t>(tx)) *
                        4;
      // Colour is divided by the summed alpha, but alpha by the full area. Two opaque red pixels
      // and two clear ones in a 2 x 2 block give red 255 with alpha 128.
      const double area = step * step;
      for (int c = 0; c < 3; ++c) {
        const double value = sum[3] > 0 ? sum[c] / sum[3] : 0;
        out.pixels[at + static_cast<size_t>(c)] =
            static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
      }
      out.pixels[at + 3] = static_cast<uint8_t>(
          std::lround(std::clamp(sum[3] / area, 0.0, 255.0)));
    }
  }
  return out;
}

std::string BitmapImage(const Rgba& picture) {
  const auto side = static_cast<uint32_t>(picture.side);
  // Rounded up to whole 4-byte units: 48 pixels take 8 bytes, 16 pixels take 4.
  const uint32_t mask_row = ((side + 31) / 32) * 4;
  std::string out;
  PutU32(out, 40);        // header size
  PutU32(out, side);      // width
  PutU32(out, side * 2);  // height: colour rows and mask rows
  PutU16(out, 1);         // planes
  PutU16(out, 32);        // bits per pixel
  PutU32(out, 0);         // uncompressed
  PutU32(out, side * side * 4 + side * mask_row);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);  // no palette
  PutU32(out, 0);
  // The test runs before the decrement, so the body sees side - 1 down to 0 and the unsigned
  // counter still ends the loop.
  for (uint32_t row = side; row-- > 0;) {  // bottom-up
    for (uint32_t x = 0; x < side; ++x) {
      const uint8_t* p = &picture.pixels[(row * side + x) * 4];
      out += static_cast<char>(p[2]);
      out += static_cast<char>(p[1]);
      out += static_cast<char>(p[0]);
      out += static_cast<char>(p[3]);
    }
  }
  for (uint32_t row = side; row-- > 0;) {
    std::string bits(mask_row, '\0');
    for (uint32_t x = 0; x < side; ++x) {
      if (picture.pixels[(row * side + x) * 4 + 3] == 0) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
      }
    }
    out += bits;
  }
  return out;
}

std::string IconFile(const std::string& png, const std::vector<Rgba>& bitmaps) {
  // Parallel lists: sides[i] describes images[i], with the PNG first.
  std::vector<std::string> images{png};
  std::vector<int> sides{256};
  for (const Rgba& bitmap : bitmaps) {
    images.push_back(BitmapImage(bitmap));
    sides.push_back(bitmap.side);
  }
  std::string out;
  PutU16(out, 0);  // reserved
  PutU16(out, 1);  // icon
  PutU16(out, static_cast<unsigned>(images.size()));
  // Image data starts after the 6-byte header and 16 bytes per entry, at 102 for six images.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const unsigned side = sides[i] >= 256 ? 0 : static_cast<unsigned>(sides[i]);
    out += static_cast<char>(side);  // width; 0 means 256
    out += static_cast<char>(side);  // height
    out += '\0';                     // no palette
    out += '\0';
    PutU16(out, 1);   // planes
    PutU16(out, 32);  // bits per pixel
    PutU32(out, static_cast<uint32_t>(images[i].size()));
    PutU32(out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  // Must keep the directory's order, since the offsets were summed in it.
  for (const std::string& image : images) out += image;
  return out;
}

}  // namespace kestran
