// The private origin under which the Linux host serves the page. It is the
// identity of the page's local storage, so it must stay the same in every
// release. Which addresses lie under it is the core's one origin rule
// (origin_rule.h).
#ifndef KESTRAN_PLATFORM_LINUX_WEB_VIEW_PRIVATE_ORIGIN_H_
#define KESTRAN_PLATFORM_LINUX_WEB_VIEW_PRIVATE_ORIGIN_H_

namespace kestran {

// The URI scheme the host answers itself; nothing under it reaches a network.
inline constexpr char kPrivateScheme[] = "kestran";
inline constexpr char kPrivateOrigin[] = "kestran://localhost";

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_WEB_VIEW_PRIVATE_ORIGIN_H_
