#include "resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace kestran {
namespace {

// A picture filled by `paint(x, y)`, which gives straight (not premultiplied)
// linear RGBA in 0..1; stored premultiplied as the resampler expects.
template <typename Paint>
Picture Painted(uint32_t side, Paint paint) {
  Picture p{side, side, std::vector<float>(size_t{side} * side * 4)};
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      const auto [r, g, b, a] = paint(x, y);
      float* px = &p.samples[(size_t{y} * side + x) * 4];
      const double rgb[3] = {r, g, b};
      for (size_t c = 0; c < 3; ++c) px[c] = static_cast<float>(rgb[c] * a);
      px[3] = static_cast<float>(a);
    }
  }
  return p;
}

struct Rgba {
  double r, g, b, a;
};

// The icon's orange in linear light.
constexpr Rgba kOrange{1.0, 0.147, 0.0, 1.0};
constexpr Rgba kClear{0, 0, 0, 0};

// A disc of orange on a transparent surround, the shape of the icon.
Picture Disc(uint32_t side) {
  const double c = side / 2.0;
  const double r = side / 2.0 - 1;
  return Painted(side, [&](uint32_t x, uint32_t y) {
    const double dx = x + 0.5 - c;
    const double dy = y + 0.5 - c;
    return dx * dx + dy * dy <= r * r ? kOrange : kClear;
  });
}

double AlphaSum(const Picture& p) {
  double sum = 0;
  for (size_t i = 3; i < p.samples.size(); i += 4) sum += p.samples[i];
  return sum;
}

// Every target side the installed icons use, from the 256-pixel source.
const uint32_t kSides[] = {16, 32, 48, 64, 128, 256, 512};

TEST(Resample, FlatColourStaysFlatAtEverySide) {
  const Picture flat = Painted(256, [](uint32_t, uint32_t) { return kOrange; });
  for (const uint32_t side : kSides) {
    const Picture out = Resample(flat, side, side);
    ASSERT_EQ(out.samples.size(), size_t{side} * side * 4) << side;
    for (size_t i = 0; i < out.samples.size(); i += 4) {
      for (size_t c = 0; c < 4; ++c) {
        ASSERT_NEAR(out.samples[i + c], flat.samples[c], 1e-6)
            << side << " at " << i / 4;
      }
    }
  }
}

// Mixing straight colour with the transparent surround would darken the
// disc's rim; premultiplied samples keep its hue wherever it has coverage.
TEST(Resample, DiscRimKeepsItsColourAndTheDiscItsArea) {
  const Picture disc = Disc(256);
  for (const uint32_t side : kSides) {
    const Picture out = Resample(disc, side, side);
    for (size_t i = 0; i < out.samples.size(); i += 4) {
      const double a = out.samples[i + 3];
      if (a < 1.0 / 16) continue;  // too faint for a hue to show
      EXPECT_NEAR(out.samples[i] / a, kOrange.r, 0.02)
          << side << " at " << i / 4;
      EXPECT_NEAR(out.samples[i + 1] / a, kOrange.g, 0.02)
          << side << " at " << i / 4;
    }
    const double scale = static_cast<double>(side) / 256;
    EXPECT_NEAR(AlphaSum(out) / (scale * scale), AlphaSum(disc),
                AlphaSum(disc) * 0.01)
        << side;
  }
}

// A single-pixel line across a reduction is spread over the pixels that cover
// it, not dropped between samples. (On a half-covered ground, so that the
// filter's negative lobes are not clipped at zero.)
TEST(Resample, ReductionCountsEverySourcePixel) {
  static constexpr Rgba kHalf{1, 1, 1, 0.5};
  const Picture line = Painted(256, [](uint32_t x, uint32_t) {
    return x == 101 ? Rgba{1, 1, 1, 1} : kHalf;
  });
  const Picture out = Resample(line, 16, 16);
  // The line adds half a pixel's cover along each of its 256 source pixels:
  // 0.5 * 256 / 256 output pixels once reduced by 16 on each axis.
  const double extra = AlphaSum(out) - 0.5 * 16 * 16;
  EXPECT_NEAR(extra, 0.5, 0.005);
}

TEST(Resample, SameSideIsAnExactCopy) {
  const Picture disc = Disc(256);
  EXPECT_EQ(Resample(disc, 256, 256).samples, disc.samples);
}

TEST(Resample, ResultsAreValidPremultipliedPixels) {
  // Hard edges between white and clear make the filters overshoot.
  const Picture stripes = Painted(256, [](uint32_t x, uint32_t) {
    return (x / 8) % 2 ? Rgba{1, 1, 1, 1} : kClear;
  });
  for (const uint32_t side : kSides) {
    const Picture out = Resample(stripes, side, side);
    for (size_t i = 0; i < out.samples.size(); i += 4) {
      for (size_t c = 0; c < 3; ++c) {
        ASSERT_LE(out.samples[i + c], out.samples[i + 3])
            << side << " at " << i / 4;
      }
    }
  }
}

}  // namespace
}  // namespace kestran
