#pragma once
// Counts every call of operator new in the benchmark program that compiles AllocationCounter.cpp,
// which replaces the global operators; a measured loop reads the count before and after. It also keeps
// the bytes the program holds through them and the most it has held since the last resetPeakBytes(),
// for benchmarks that bound a function's memory.

#include <cstdint>

namespace kr::bench {

[[nodiscard]] std::uint64_t allocationCount();

[[nodiscard]] std::uint64_t liveBytes();
[[nodiscard]] std::uint64_t peakBytes();
void resetPeakBytes();

}  // namespace kr::bench
