// Random numbers from the operating system's random source, for values that
// must not be guessable (policy nonces). Thread-safe.
#ifndef KESTRAN_CORE_OS_RANDOM_H_
#define KESTRAN_CORE_OS_RANDOM_H_

#include <cstdint>
#include <optional>

namespace kestran {

// A uniformly random 64-bit number, or nothing when the source fails.
std::optional<uint64_t> OsRandomU64();

}  // namespace kestran

#endif  // KESTRAN_CORE_OS_RANDOM_H_
