// The default window icon: icons/icon.png decoded at build time by
// tools/icon_pixels, so the program never reads or decodes a picture at run
// time. Immutable; safe to read from any thread.
#ifndef KESTRAN_HOST_WINDOW_ICON_H_
#define KESTRAN_HOST_WINDOW_ICON_H_

#include <cstddef>

namespace kestran {

inline constexpr int kWindowIconWidth = 256;
inline constexpr int kWindowIconHeight = 256;
// Four bytes per pixel: red, green, blue, alpha (straight alpha), rows
// top-down.
inline constexpr std::size_t kWindowIconBytes =
    static_cast<std::size_t>(kWindowIconWidth) * kWindowIconHeight * 4;

extern const unsigned char kWindowIconPixels[kWindowIconBytes];

}  // namespace kestran

#endif  // KESTRAN_HOST_WINDOW_ICON_H_
