// The private origin of the Windows host. WebView2 serves the page from a
// plain-http loopback name that the host answers itself; the name lies under
// localhost, so the page is a secure context. The origin is the identity of
// the page's local storage, so it must stay the same in every release. Which
// addresses lie under it is the core's one origin rule (origin_rule.h).
#ifndef KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_ORIGIN_H_
#define KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_ORIGIN_H_

namespace kestran::webview2 {

inline constexpr char kPrivateOrigin[] = "http://kestran.localhost";
// The address pattern whose requests the runtime hands to the host.
inline constexpr wchar_t kPrivateFilter[] = L"http://kestran.localhost/*";

}  // namespace kestran::webview2

#endif  // KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_ORIGIN_H_
