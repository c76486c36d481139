// What the fuzz targets check beyond "no crash": a broken invariant prints
// what was broken and aborts, which libFuzzer reports as a crash and saves
// the input that caused it.
#ifndef KESTRAN_FUZZ_FUZZ_CHECK_H_
#define KESTRAN_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kestran::fuzz {

inline void Require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace kestran::fuzz

#endif  // KESTRAN_FUZZ_FUZZ_CHECK_H_
