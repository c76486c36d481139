// policy_bench: completes policies of 4 KiB to 1 MiB of distinct directives
// (and a document with as many nonce placeholders as directives) and prints,
// per size, the directives, the placeholders and the processor time taken
// (not wall time, so that other work on the machine does not count):
//   <policy bytes> <directives> <placeholders> <cpu ms>
// Time that grows in step with the size means completion stays linear.
#include <cstdio>
#include <ctime>
#include <string>

#include "content_policy.h"

int main() {
  std::printf("%12s %10s %12s %10s\n", "policy_bytes", "directives",
              "placeholders", "cpu_ms");
  for (size_t target = 4 * 1024; target <= 1024 * 1024; target *= 4) {
    std::string policy;
    size_t directives = 0;
    while (policy.size() < target) {
      policy += "x-" + std::to_string(directives++) + " 'self' a; ";
    }
    std::string document;
    for (size_t i = 0; i < directives; ++i) {
      document += "<p nonce=\"";
      document += kestran::kScriptNoncePlaceholder;
      document += "\"></p>";
    }
    const std::clock_t start = std::clock();
    const kestran::CompletedDocument done =
        kestran::CompletePolicy(policy, document, {"'sha256-A'"}, {});
    const std::clock_t end = std::clock();
    std::printf("%12zu %10zu %12zu %10.1f\n", policy.size(), directives,
                directives,
                1000.0 * static_cast<double>(end - start) / CLOCKS_PER_SEC);
    if (done.header.empty()) return 1;
  }
  return 0;
}
