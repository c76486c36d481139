// Conversion between 8-bit sRGB pixels as a PNG stores them (straight RGBA)
// and the premultiplied linear-light samples the resampler filters.
//
// The transfer function is the exact one of IEC 61966-2-1, computed in
// floating point, so that converting a picture and back gives its bytes
// unchanged (the icon's brand colour must not drift by a step).
#ifndef KESTRAN_TOOLS_ICON_SIZES_LINEAR_LIGHT_H_
#define KESTRAN_TOOLS_ICON_SIZES_LINEAR_LIGHT_H_

#include <cstdint>
#include <vector>

#include "resample.h"

namespace kestran {

// `rgba` holds width * height * 4 bytes, rows top-down.
Picture FromSrgb8(uint32_t width, uint32_t height,
                  const std::vector<uint8_t>& rgba);

// The straight 8-bit sRGB bytes of `picture`. A fully transparent pixel is
// written as transparent black.
std::vector<uint8_t> ToSrgb8(const Picture& picture);

}  // namespace kestran

#endif  // KESTRAN_TOOLS_ICON_SIZES_LINEAR_LIGHT_H_
