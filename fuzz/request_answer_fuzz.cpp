// Request answering, address by address, against the page this build packs.
// Invariants: every answer is 200 with the origin allowed; its body is one
// stored file's (as that file's own address serves it) and carries that
// file's type; an HTML answer always carries the policy, and only HTML does.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "embedded_assets.h"
#include "fuzz_check.h"
#include "request_answer.h"

namespace {

using kestran::Answer;
using kestran::fuzz::Require;

constexpr std::string_view kOrigin = "kestran://localhost";

const std::string* Header(const Answer& answer, std::string_view name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

Answer Serve(std::string_view url) {
  return kestran::AnswerRequest(kestran::EmbeddedAssetStore(), kOrigin,
                                kestran::ConfiguredPolicy(), url);
}

// How a file is served: its type and its policy ("" for none).
using Serving = std::pair<std::string, std::string>;

Serving ServingOf(const Answer& answer) {
  const std::string* type = Header(answer, "Content-Type");
  const std::string* policy = Header(answer, "Content-Security-Policy");
  Require(type != nullptr, "every answer is typed");
  Require(!policy || !policy->empty(), "a policy header is never empty");
  return {*type, policy ? *policy : ""};
}

// Each stored file's body, as its exact address serves it, with how it is
// served (several ways only if two files were identical).
const std::map<std::string, std::set<Serving>>& StoredBodies() {
  static const auto* bodies = [] {
    auto* out = new std::map<std::string, std::set<Serving>>;
    for (const std::string& key : kestran::EmbeddedAssetStore().Keys()) {
      const Answer answer = Serve(std::string(kOrigin) + key);
      Require(answer.status == 200, "a stored file is served");
      (*out)[answer.body].insert(ServingOf(answer));
    }
    return out;
  }();
  return *bodies;
}

void Check(const Answer& answer) {
  Require(answer.status == 200, "the entry document answers every address");
  const std::string* allowed = Header(answer, "Access-Control-Allow-Origin");
  Require(allowed && *allowed == kOrigin, "the private origin is allowed");

  const Serving serving = ServingOf(answer);
  const bool html = serving.first == "text/html";
  Require(!html || !serving.second.empty(),
          "an HTML answer carries the policy");
  Require(html || serving.second.empty(), "only HTML answers carry a policy");

  const auto body = StoredBodies().find(answer.body);
  Require(body != StoredBodies().end(), "the body is a stored file's");
  Require(body->second.count(serving) == 1,
          "the type and policy are the served file's own");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Under the origin, as the web view asks, and as a whole address, which
  // may lie outside the origin.
  Check(Serve(std::string(kOrigin) + std::string(input)));
  Check(Serve(input));
  return 0;
}
