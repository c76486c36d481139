// Which addresses belong to an origin. The host trusts the page with the
// token store and lets the web view navigate only while an address passes
// this rule, so it is one function for every platform, with the platform's
// own origin (such as "kestran://localhost" or "http://kestran.localhost")
// as a parameter. Pure functions; any thread.
#ifndef KESTRAN_CORE_ORIGIN_RULE_H_
#define KESTRAN_CORE_ORIGIN_RULE_H_

#include <string>
#include <string_view>

namespace kestran {

// True when `uri` is `origin` itself or an address under it: the origin
// followed by nothing, "/", "?" or "#". A longer host name that merely begins
// with the origin's ("kestran.localhost.example"), another port, user
// information ("origin@elsewhere") and another scheme are not under it. An
// empty origin has nothing under it.
bool IsUnderOrigin(std::string_view origin, std::string_view uri);

// The address of `relative` (e.g. "index.html"; leading "/" are dropped)
// under `origin`.
std::string UrlUnderOrigin(std::string_view origin, std::string_view relative);

}  // namespace kestran

#endif  // KESTRAN_CORE_ORIGIN_RULE_H_
