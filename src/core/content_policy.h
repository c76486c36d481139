// The page's content security policy: the configured text built from the
// page settings, and its completion for one served HTML document.
//
// The policy is what keeps a script injected into the page from running: only
// the packed script files (by hash) and nonce-marked blocks may run, and no
// event-handler attribute ("script-src-attr 'none'").
//
// Pure functions apart from the nonces, which come from the OS random source;
// thread-safe.
#ifndef KESTRAN_CORE_CONTENT_POLICY_H_
#define KESTRAN_CORE_CONTENT_POLICY_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_store.h"

namespace kestran {

// Texts in a document that are replaced by a fresh nonce at every serving.
// The page's files contain neither.
inline constexpr std::string_view kScriptNoncePlaceholder =
    "__KESTRAN_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder =
    "__KESTRAN_STYLE_NONCE__";

// The outside services the page may use, as base URLs.
struct PolicyHosts {
  std::string api_base;         // the wallet service, the page's one peer
  std::string font_css_base;    // web-font style sheets
  std::string font_files_base;  // the font files those sheets name
  std::string icon_cdn;         // coin icons
  std::string qr_base;          // QR-code images
};

// The configured policy: seven directives in a fixed order. Each service
// stands as its origin (scheme and host, no path). Event-handler attributes
// never run, and the page may send requests only to the wallet service: the
// page's fonts, icons and QR codes are loaded as style sheets, fonts and
// images, never requested by script, so an injected script has nowhere
// else to send what it reads.
std::string BuildConfiguredPolicy(const PolicyHosts& hosts);

// A parsed policy: directives in order of first appearance, each with its
// sources in order.
using PolicyDirectives =
    std::vector<std::pair<std::string, std::vector<std::string>>>;

// Splits at ";" and single spaces; a later directive of a name (compared
// without regard to ASCII case) replaces an earlier one in its place. Linear
// in the size of `policy`.
PolicyDirectives ParsePolicy(std::string_view policy);

// Directives as header text: "name src src; name src".
std::string WritePolicy(const PolicyDirectives& directives);

struct CompletedDocument {
  std::string text;    // the document with its nonce placeholders replaced
  std::string header;  // the "Content-Security-Policy" value to serve with it
};

// Completes `policy` for one HTML document: nonces for placeholders, then the
// store's script hashes and the document's own hash sources, added to
// "script-src" and "style-src" in whatever case the policy names them
// (created when missing, "'self'" kept in). Linear in the sizes of `policy`
// and `document`.
CompletedDocument CompletePolicy(std::string_view policy,
                                 std::string_view document,
                                 const std::vector<std::string>& script_hashes,
                                 const std::vector<HashSource>& extra_hashes);

}  // namespace kestran

#endif  // KESTRAN_CORE_CONTENT_POLICY_H_
