#include "linear_light.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kestran {
namespace {

// Every byte value of every channel, at full, partial and faint coverage,
// comes back unchanged: the same-size icon is the source picture, and its
// colours do not drift by a step on the way through linear light.
TEST(LinearLight, EightBitSrgbRoundTripsExactly) {
  for (const int alpha_value : {255, 191, 128, 48, 1}) {
    const auto alpha = static_cast<uint8_t>(alpha_value);
    std::vector<uint8_t> rgba;
    for (int v = 0; v < 256; ++v) {
      const auto byte = static_cast<uint8_t>(v);
      rgba.insert(rgba.end(),
                  {byte, static_cast<uint8_t>(255 - v), 0x6b, alpha});
    }
    const std::vector<uint8_t> back = ToSrgb8(FromSrgb8(256, 1, rgba));
    ASSERT_EQ(back, rgba) << "alpha " << int{alpha};
  }
}

TEST(LinearLight, MidGreyIsAFifthOfTheLightNotHalf) {
  // sRGB 128 is about 21.6 % linear light; averaging in sRGB would make
  // resized edges too dark.
  const Picture p = FromSrgb8(1, 1, {128, 128, 128, 255});
  EXPECT_NEAR(p.samples[0], 0.2158, 0.0005);
  EXPECT_EQ(p.samples[3], 1.0f);
}

TEST(LinearLight, TransparentPixelsAreTransparentBlack) {
  const Picture clear{1, 1, {0.0f, 0.0f, 0.0f, 0.0f}};
  EXPECT_EQ(ToSrgb8(clear), (std::vector<uint8_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace kestran
