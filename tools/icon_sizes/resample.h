// Resizes a picture for the icon theme's sizes.
//
// Samples are linear-light RGBA in 0..1 with the colour premultiplied by alpha
// (see linear_light.h for the conversion from and to 8-bit sRGB). Filtering
// in linear light keeps thin strokes from darkening, and filtering
// premultiplied samples keeps the transparent surround of the disc from
// bleeding a dark fringe into its edge.
#ifndef KESTRAN_TOOLS_ICON_SIZES_RESAMPLE_H_
#define KESTRAN_TOOLS_ICON_SIZES_RESAMPLE_H_

#include <cstdint>
#include <vector>

namespace kestran {

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> samples;  // width * height * 4, rows top-down
};

// Returns `source` resized to `width` x `height`. Reduction uses a Lanczos
// window of three lobes stretched over the reduction, so every source pixel
// counts; enlargement uses the Mitchell-Netravali cubic (B = C = 1/3), which
// rings far less than Lanczos on the icon's hard edges. The same size is an
// exact copy. Results stay valid premultiplied samples (colour <= alpha).
Picture Resample(const Picture& source, uint32_t width, uint32_t height);

}  // namespace kestran

#endif  // KESTRAN_TOOLS_ICON_SIZES_RESAMPLE_H_
