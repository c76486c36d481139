// kestran-answer <origin>: reads one address per line on standard input and
// writes, for each, the answer the program would give as one JSON line:
//   {"status":200,"headers":[["Name","value"],...],"bodyBase64":"..."}
// Each line is flushed at once, so a test can hold one process open and ask
// address by address.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "embedded_assets.h"
#include "json_string.h"
#include "pack/pack_digest.h"
#include "request_answer.h"

namespace {

std::string AnswerJson(const kestran::Answer& answer) {
  std::string out =
      "{\"status\":" + std::to_string(answer.status) + ",\"headers\":[";
  for (size_t i = 0; i < answer.headers.size(); ++i) {
    if (i > 0) out += ',';
    out += '[' + kestran::JsonString(answer.headers[i].first) + ',' +
           kestran::JsonString(answer.headers[i].second) + ']';
  }
  return out + "],\"bodyBase64\":\"" + kestran::Base64(answer.body) + "\"}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kestran-answer <origin>  (addresses on stdin)\n";
    return 2;
  }
  try {
    const std::string origin = argv[1];
    const std::string& configured = kestran::ConfiguredPolicy();
    const std::optional<std::string> policy =
        configured.empty() ? std::nullopt : std::optional(configured);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const kestran::Answer answer = kestran::AnswerRequest(
          kestran::EmbeddedAssetStore(), origin, policy, line);
      std::cout << AnswerJson(answer) << '\n' << std::flush;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kestran-answer: " << e.what() << "\n";
    return 1;
  }
}
