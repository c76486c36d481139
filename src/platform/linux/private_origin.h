// The private origin under which the page is served. It is the identity of
// the page's local storage, so it must stay the same in every release.
#ifndef KESTRAN_PLATFORM_LINUX_PRIVATE_ORIGIN_H_
#define KESTRAN_PLATFORM_LINUX_PRIVATE_ORIGIN_H_

#include <string>
#include <string_view>

namespace kestran {

// The URI scheme the host answers itself; nothing under it reaches a network.
inline constexpr char kPrivateScheme[] = "kestran";
inline constexpr char kPrivateOrigin[] = "kestran://localhost";

// True when `uri` is the private origin or an address under it.
bool IsUnderPrivateOrigin(std::string_view uri);

// The address of `relative` (e.g. "index.html") under the private origin.
std::string PrivateUrl(std::string_view relative);

}  // namespace kestran

#endif  // KESTRAN_PLATFORM_LINUX_PRIVATE_ORIGIN_H_
