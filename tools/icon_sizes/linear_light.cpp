/*
 * Converts pixels in both directions: FromSrgb8 decodes each colour and then multiplies it by
 * alpha, and ToSrgb8 divides by alpha before it encodes. Alpha itself is only scaled, never passed
 * through the transfer curve.
 */
#include "linear_light.h"

#include <algorithm>
#include <cmath>

namespace kestran {
namespace {

double ToLinear(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92
                            : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double ToEncoded(double linear) {
  return linear <= 0.0031308 ? linear * 12.92
                             : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// Rounds to nearest, as truncating would let a tiny floating-point error lower a byte by one.
uint8_t ToByte(double unit) {
  return static_cast<uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

}  // namespace

Picture FromSrgb8(uint32_t width, uint32_t height,
                  const std::vector<uint8_t>& rgba) {
  Picture picture{width, height, std::vector<float>(rgba.size())};
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const double alpha = rgba[i + 3] / 255.0;
    for (size_t c = 0; c < 3; ++c) {
      picture.samples[i + c] =
          static_cast<float>(ToLinear(rgba[i + c] / 255.0) * alpha);
    }
    picture.samples[i + 3] = static_cast<float>(alpha);
  }
  return picture;
}

std::vector<uint8_t> ToSrgb8(const Picture& picture) {
  std::vector<uint8_t> rgba(picture.samples.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const uint8_t alpha = ToByte(picture.samples[i + 3]);
    rgba[i + 3] = alpha;
    // The vector starts zeroed, so skipping leaves black, and it keeps a zero alpha from being a
    // divisor below.
    if (alpha == 0) continue;  // no colour to speak of
    for (size_t c = 0; c < 3; ++c) {
      // Divides by the unrounded alpha sample, the same factor the colour was multiplied by.
      const double straight =
          static_cast<double>(picture.samples[i + c]) / picture.samples[i + 3];
      rgba[i + c] = ToByte(ToEncoded(straight));
    }
  }
  return rgba;
}

}  // namespace kestran
