// The page's own background (its body colour). The window and the web view
// show it until the page has painted, so the window never flashes white.
#ifndef KESTRAN_PLATFORM_LINUX_WEB_VIEW_PAGE_BACKGROUND_H_
#define KESTRAN_PLATFORM_LINUX_WEB_VIEW_PAGE_BACKGROUND_H_

#include <gdk/gdk.h>

namespace kestran {

inline constexpr GdkRGBA kPageBackground{0x0a / 255.0, 0x0a / 255.0,
                                         0x0a / 255.0, 1.0};
inline constexpr char kWindowStyle[] = "window { background-color: #0a0a0a; }";

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_WEB_VIEW_PAGE_BACKGROUND_H_
