// Policy completion for one document. Invariants: completion keeps every
// configured source of every directive, in order and in front; every nonce
// placeholder is replaced and admitted; the script hashes are admitted; and
// "'self'" stays in a completed directive.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content_policy.h"
#include "fuzz_check.h"

namespace {

using kestran::HashSource;
using kestran::PolicyDirectives;
using kestran::fuzz::Contains;
using kestran::fuzz::Require;

// Folds only ASCII A to Z by adding 32 ('S' 83 becomes 's' 115), so the result doesn't depend on
// the locale and all other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns the first directive of that name, so a later one of the same name is not seen. Null
// means absent, which callers tell apart from a directive with an empty source list. The pointer
// is into `directives` and lasts no longer than it.
const std::vector<std::string>* Find(const PolicyDirectives& directives,
                                     std::string_view name) {
  for (const auto& [directive, sources] : directives) {
    if (SameName(directive, name)) return &sources;
  }
  return nullptr;
}

// Placeholders as a left-to-right scan finds them, none overlapping; each
// is replaced by `by` when given.
size_t CountOf(std::string& text, std::string_view part,
               std::string_view by = {}) {
  size_t count = 0;
  // The search resumes behind the match or behind the inserted text, so a replacement is never
  // scanned again: "aa" in "aaa" counts once. `part` must not be empty, or `at` would stand still.
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at)) {
    ++count;
    if (by.empty()) {
      at += part.size();
    } else {
      text.replace(at, part.size(), by);
      at += by.size();
    }
  }
  return count;
}

size_t NonceSources(const std::vector<std::string>& sources) {
  size_t count = 0;
  for (const std::string& source : sources) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (source.rfind("'nonce-", 0) == 0) ++count;
  }
  return count;
}

// Compares from the back. The size test comes first because std::equal would otherwise read past
// the front of `sources`; an empty tail matches.
bool EndsWith(const std::vector<std::string>& sources,
              const std::vector<std::string>& tail) {
  return sources.size() >= tail.size() &&
         std::equal(tail.rbegin(), tail.rend(), sources.rbegin());
}

// The directive `name` after completion: the configured sources first, then
// "'self'" if it was missing, `nonces` nonce sources, then `hashes`.
void CheckCompleted(const PolicyDirectives& before,
                    const PolicyDirectives& after, std::string_view name,
                    size_t nonces, const std::vector<std::string>& hashes) {
  const std::vector<std::string>* done = Find(after, name);
  // Only presence is compared here; the caller's loop over `before` checks the sources themselves.
  if (nonces == 0 && hashes.empty()) {
    const std::vector<std::string>* was = Find(before, name);
    Require((was == nullptr) == (done == nullptr),
            "a directive with nothing to add is left as it was");
    return;
  }
  Require(done != nullptr, "a directive that gets sources exists");
  Require(std::find(done->begin(), done->end(), "'self'") != done->end(),
          "a completed directive admits the page's own files");
  // At least, not exactly: nonce sources already in the configured policy are counted too.
  Require(NonceSources(*done) >= nonces, "every nonce is admitted");
  Require(EndsWith(*done, hashes), "every hash is admitted, in order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The order of the Consume calls decides which input bytes become which value, so changing it
  // gives saved inputs another meaning. The document comes last and takes all that is left.
  FuzzedDataProvider input(data, size);
  const std::string policy = input.ConsumeRandomLengthString(4096);
  std::vector<std::string> script_hashes;
  std::vector<HashSource> extra;
  if (input.ConsumeBool()) script_hashes.push_back("'sha256-A'");
  if (input.ConsumeBool()) {
    extra.push_back({HashSource::Kind::kStyle, "'sha256-S'"});
  }
  if (input.ConsumeBool()) {
    extra.push_back({HashSource::Kind::kScript, "'sha256-C'"});
  }
  const std::string document = input.ConsumeRemainingBytesAsString();

  const kestran::CompletedDocument done =
      kestran::CompletePolicy(policy, document, script_hashes, extra);

  // Script placeholders are replaced first, with digits; a style
  // placeholder that overlapped one is then gone.
  std::string scan = document;
  // Counting rewrites `scan`, a copy, because `document` is compared with the served text below.
  const size_t script_nonces =
      CountOf(scan, kestran::kScriptNoncePlaceholder, "0");
  const size_t style_nonces = CountOf(scan, kestran::kStyleNoncePlaceholder);
  Require(!Contains(done.text, kestran::kScriptNoncePlaceholder) &&
              !Contains(done.text, kestran::kStyleNoncePlaceholder),
          "no nonce placeholder is left in the document");
  Require((script_nonces + style_nonces > 0) || done.text == document,
          "a document without placeholders is served unchanged");

  const PolicyDirectives before = kestran::ParsePolicy(policy);
  const PolicyDirectives after = kestran::ParsePolicy(done.header);
  for (const auto& [name, sources] : before) {
    const std::vector<std::string>* kept = Find(after, name);
    Require(kept != nullptr, "completion keeps every configured directive");
    // The size test must come first: std::equal reads as many elements from `kept` as `sources`
    // has.
    Require(kept->size() >= sources.size() &&
                std::equal(sources.begin(), sources.end(), kept->begin()),
            "completion keeps every configured source, in order, in front");
  }

  // Order matters, since EndsWith compares in sequence: with all three flags set, script-src must
  // end in 'sha256-A' 'sha256-C' and style-src in 'sha256-S'.
  std::vector<std::string> script_sources = script_hashes;
  std::vector<std::string> style_sources;
  for (const HashSource& hash : extra) {
    (hash.kind == HashSource::Kind::kScript ? script_sources : style_sources)
        .push_back(hash.source);
  }
  CheckCompleted(before, after, "script-src", script_nonces, script_sources);
  CheckCompleted(before, after, "style-src", style_nonces, style_sources);
  return 0;
}
