#include "content_policy.h"

#include <algorithm>
#include <unordered_map>

#include "ascii.h"
#include "os_random.h"

namespace kestran {
namespace {

// "https://fonts.googleapis.com/css2" -> "https://fonts.googleapis.com": a
// host source with a path would admit only that path.
std::string OriginOf(std::string_view base) {
  std::string scheme = "https://";
  const size_t sep = base.find("://");
  if (sep != std::string_view::npos) {
    scheme = std::string(base.substr(0, sep + 3));
    base.remove_prefix(sep + 3);
  }
  return scheme + std::string(base.substr(0, base.find_first_of("/?#")));
}

// Adds the origin of an outside service. An empty base means that the build
// has the service inside the program (the private page), so the policy admits
// no outside host for it.
void AddOrigin(std::vector<std::string>& sources, const std::string& base) {
  if (!base.empty()) sources.push_back(OriginOf(base));
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsAsciiWhitespace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsAsciiWhitespace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Directive names are ASCII case-insensitive: "Script-Src" is "script-src".
std::string NameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = AsciiLower(c);
  return key;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The sources of the directive called `name` (in any case), created empty at
// the end when the policy has none. One pass over the directives; called a
// fixed number of times per completion, so completion stays linear.
std::vector<std::string>& DirectiveSources(PolicyDirectives& directives,
                                           std::string_view name) {
  for (auto& [directive, sources] : directives) {
    if (SameName(directive, name)) return sources;
  }
  directives.emplace_back(std::string(name), std::vector<std::string>{});
  return directives.back().second;
}

// Replaces every placeholder in `text` by its own fresh nonce and returns the
// nonces in order of occurrence. Should the random source fail, the
// placeholder is removed and no nonce is admitted: the marked element then
// does not run, which is the safe way to fail. Builds a new text in one pass,
// so many placeholders cost no more than one each.
std::vector<std::string> ReplaceNonces(std::string& text,
                                       std::string_view placeholder) {
  std::vector<std::string> nonces;
  size_t at = text.find(placeholder);
  if (at == std::string::npos) return nonces;
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (; at != std::string::npos; at = text.find(placeholder, copied)) {
    out.append(text, copied, at - copied);
    if (const auto random = OsRandomU64()) {
      nonces.push_back(std::to_string(*random));
      out += nonces.back();
    }
    copied = at + placeholder.size();
  }
  out.append(text, copied, std::string::npos);
  text = std::move(out);
  return nonces;
}

void AddSources(PolicyDirectives& directives, std::string_view name,
                const std::vector<std::string>& nonces,
                const std::vector<std::string>& hashes) {
  if (nonces.empty() && hashes.empty()) return;
  std::vector<std::string>& sources = DirectiveSources(directives, name);
  // Hash and nonce sources alone would shut out the page's own files.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
    sources.emplace_back("'self'");
  }
  for (const std::string& nonce : nonces) {
    sources.push_back("'nonce-" + nonce + "'");
  }
  sources.insert(sources.end(), hashes.begin(), hashes.end());
}

}  // namespace

std::string BuildConfiguredPolicy(const PolicyHosts& hosts) {
  std::vector<std::string> style = {"'self'", "'unsafe-inline'"};
  AddOrigin(style, hosts.font_css_base);
  std::vector<std::string> font = {"'self'"};
  AddOrigin(font, hosts.font_files_base);
  std::vector<std::string> img = {"'self'"};
  AddOrigin(img, hosts.icon_cdn);
  AddOrigin(img, hosts.qr_base);
  img.emplace_back("data:");
  img.emplace_back("blob:");
  // The page's requests may reach the wallet service and nothing else, so a
  // script that got in could not send the wallet's data anywhere. A service
  // on the page's own origin (an empty base) is 'self'.
  std::vector<std::string> connect;
  AddOrigin(connect, hosts.api_base);
  if (connect.empty()) connect.emplace_back("'self'");
  // 'unsafe-eval' stands only in default-src, which stops applying to scripts
  // once script-src is given: text is never evaluated as code (the page
  // never does it; its timers take functions).
  const PolicyDirectives directives = {
      {"default-src", {"'self'", "'unsafe-inline'", "'unsafe-eval'"}},
      {"script-src", {"'self'", "'unsafe-inline'"}},
      {"script-src-attr", {"'none'"}},
      {"style-src", style},
      {"font-src", font},
      {"img-src", img},
      {"connect-src", connect},
  };
  return WritePolicy(directives);
}

PolicyDirectives ParsePolicy(std::string_view policy) {
  PolicyDirectives directives;
  // Position of each directive by its lower-case name, so that a long policy
  // is parsed in time linear in its size.
  std::unordered_map<std::string, size_t> position;
  size_t start = 0;
  while (start <= policy.size()) {
    size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    const std::string_view piece = Trim(policy.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;

    std::vector<std::string> words;
    size_t word_start = 0;
    while (word_start <= piece.size()) {
      size_t word_end = piece.find(' ', word_start);
      if (word_end == std::string_view::npos) word_end = piece.size();
      if (word_end > word_start) {
        words.emplace_back(piece.substr(word_start, word_end - word_start));
      }
      word_start = word_end + 1;
    }
    std::string name = std::move(words[0]);
    std::vector<std::string> sources(std::make_move_iterator(words.begin() + 1),
                                     std::make_move_iterator(words.end()));
    const auto [it, added] =
        position.try_emplace(NameKey(name), directives.size());
    if (added) {
      directives.emplace_back(std::move(name), std::move(sources));
    } else {
      // A later directive of the same name replaces the earlier one, in the
      // earlier one's place.
      directives[it->second] = {std::move(name), std::move(sources)};
    }
  }
  return directives;
}

std::string WritePolicy(const PolicyDirectives& directives) {
  std::string text;
  for (const auto& [name, sources] : directives) {
    if (!text.empty()) text += "; ";
    text += name;
    for (const std::string& source : sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

CompletedDocument CompletePolicy(std::string_view policy,
                                 std::string_view document,
                                 const std::vector<std::string>& script_hashes,
                                 const std::vector<HashSource>& extra_hashes) {
  PolicyDirectives directives = ParsePolicy(policy);

  std::vector<std::string> scripts = script_hashes;
  std::vector<std::string> styles;
  for (const HashSource& hash : extra_hashes) {
    (hash.kind == HashSource::Kind::kScript ? scripts : styles)
        .push_back(hash.source);
  }

  CompletedDocument done;
  done.text = std::string(document);
  const std::vector<std::string> script_nonces =
      ReplaceNonces(done.text, kScriptNoncePlaceholder);
  AddSources(directives, "script-src", script_nonces, scripts);
  const std::vector<std::string> style_nonces =
      ReplaceNonces(done.text, kStyleNoncePlaceholder);
  AddSources(directives, "style-src", style_nonces, styles);
  done.header = WritePolicy(directives);
  return done;
}

}  // namespace kestran
