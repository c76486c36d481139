// From "the month this wallet was made" to the block height a restore scans
// from: the chain's blocks carry their times, and heights grow with time, so
// a binary search over the daemon's block headers finds it in some twenty
// calls. Pure apart from the block-time source the caller gives.
#ifndef KESTRAN_SERVICE_CHAIN_DATES_H_
#define KESTRAN_SERVICE_CHAIN_DATES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace kestran::service {

// The Unix time of the first second of "YYYY-MM" (UTC), or std::nullopt
// when the text is not such a month from 2014 (Monero's first year) on.
std::optional<std::int64_t> MonthStart(std::string_view month);

// The time of block `height`, or std::nullopt when it cannot be had.
using BlockTime = std::function<std::optional<std::int64_t>(std::uint64_t)>;

// The height of the last block at or before `time` among blocks 0 to
// `top` (0 when even the first is later), or std::nullopt when a block's
// time could not be had.
std::optional<std::uint64_t> HeightAtTime(std::int64_t time, std::uint64_t top,
                                          const BlockTime& block_time);

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_CHAIN_DATES_H_
