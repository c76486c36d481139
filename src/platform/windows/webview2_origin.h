// The private origin of the Windows host. WebView2 serves the page from a
// plain-http loopback name that the host answers itself; the name lies under
// localhost, so the page is a secure context. The origin is the identity of
// the page's local storage, so it must stay the same in every release.
// Pure functions; any thread.
#ifndef KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_ORIGIN_H_
#define KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_ORIGIN_H_

#include <string>
#include <string_view>

namespace kestran::webview2 {

inline constexpr char kPrivateOrigin[] = "http://kestran.localhost";
// The address pattern whose requests the runtime hands to the host.
inline constexpr wchar_t kPrivateFilter[] = L"http://kestran.localhost/*";

// True when `uri` is the private origin or an address under it; a longer
// host name that merely begins with it (kestran.localhost.example) is not.
bool IsUnderPrivateOrigin(std::string_view uri);

// The address of `relative` (e.g. "index.html") under the private origin.
std::string PrivateUrl(std::string_view relative);

}  // namespace kestran::webview2

#endif  // KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_ORIGIN_H_
