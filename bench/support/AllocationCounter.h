#pragma once
// Counts every call of operator new in the benchmark program that compiles AllocationCounter.cpp,
// which replaces the global operators; a measured loop reads the count before and after.

#include <cstdint>

namespace kr::bench {

[[nodiscard]] std::uint64_t allocationCount();

}  // namespace kr::bench
