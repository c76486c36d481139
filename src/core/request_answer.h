// Answers to the web view's requests under the private origin, built from the
// asset store alone. Platform back ends turn an Answer into their web view's
// response object.
//
// AnswerRequest keeps no state of its own between calls; the store keeps each
// file's decoded bytes after its first answer, without locks. Several
// requests may be answered at once on any threads.
#ifndef KESTRAN_CORE_REQUEST_ANSWER_H_
#define KESTRAN_CORE_REQUEST_ANSWER_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_store.h"

namespace kestran {

// Status, headers in the order they are to be sent, and the body bytes.
struct Answer {
  int status;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The answer to `url` (only the address matters; every method gets the same
// answer). `origin` is the private origin, e.g. "kestran://localhost", and is
// also allowed as cross-origin reader. HTML answers carry `policy`, completed
// for the document, when one is given. Never fails: a missing entry document
// gives status 500 with a plain-text reason.
Answer AnswerRequest(const AssetStore& store, std::string_view origin,
                     const std::optional<std::string>& policy,
                     std::string_view url);

}  // namespace kestran

#endif  // KESTRAN_CORE_REQUEST_ANSWER_H_
