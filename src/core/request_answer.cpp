#include "request_answer.h"

#include <variant>

#include "ascii.h"
#include "asset_lookup.h"
#include "content_policy.h"
#include "content_type.h"
#include "request_path.h"
#include "text_decoding.h"

namespace kestran {

Answer AnswerRequest(const AssetStore& store, std::string_view origin,
                     const std::optional<std::string>& policy,
                     std::string_view url) {
  const std::string path = RequestPath(origin, url);
  auto found = LookupAsset(store, path);

  Answer answer;
  answer.headers.emplace_back("Access-Control-Allow-Origin",
                              std::string(origin));
  if (auto* missing = std::get_if<AssetNotFound>(&found)) {
    answer.status = 500;
    answer.headers.emplace_back("Content-Type", "text/plain");
    answer.body = std::move(missing->message);
    return answer;
  }

  const FoundAsset& asset = std::get<FoundAsset>(found);
  answer.status = 200;
  // Typed by the file that answers, never by the address: "/app.js//" served
  // from "/index.html" is the entry document, and "/x.svg" served from it
  // must not turn the document into an image.
  std::string type = ContentTypeOf(asset.bytes, asset.served_key);
  // Whatever the web view will render as a document gets the policy, so no
  // file can be shown as a page without it.
  const bool html = EndsWith(asset.served_key, ".html") || type == "text/html";
  answer.headers.emplace_back("Content-Type", std::move(type));
  if (html && policy) {
    CompletedDocument done =
        CompletePolicy(*policy, ToValidUtf8(asset.bytes), store.ScriptHashes(),
                       store.ExtraHashes(asset.served_key));
    answer.headers.emplace_back("Content-Security-Policy",
                                std::move(done.header));
    answer.body = std::move(done.text);
  } else if (html) {
    answer.body = ToValidUtf8(asset.bytes);
  } else {
    answer.body = std::string(asset.bytes);
  }
  return answer;
}

}  // namespace kestran
