#include "bench/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {
std::atomic<std::uint64_t> g_allocations{0};
// What malloc gave, as it reports the block's size, so that freeing needs no size of its own.
std::atomic<std::uint64_t> g_live{0};
std::atomic<std::uint64_t> g_peak{0};
}  // namespace

// GCC takes the pairing of malloc and free behind these operators for a mismatch when it inlines
// them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t bytes) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* const p = std::malloc(bytes == 0 ? 1 : bytes)) {
        const std::uint64_t live =
            g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
        std::uint64_t peak = g_peak.load(std::memory_order_relaxed);
        while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
        }
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    if (p != nullptr) {
        g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    }
    std::free(p);
}

void operator delete(void* p, std::size_t /*bytes*/) noexcept {
    operator delete(p);
}

namespace kr::bench {

std::uint64_t allocationCount() {
    return g_allocations.load(std::memory_order_relaxed);
}

std::uint64_t liveBytes() {
    return g_live.load(std::memory_order_relaxed);
}

std::uint64_t peakBytes() {
    return g_peak.load(std::memory_order_relaxed);
}

void resetPeakBytes() {
    g_peak.store(g_live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

}  // namespace kr::bench
