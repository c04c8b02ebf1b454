#pragma once
// Asks the processor for the cache lines of a range of memory ahead of its use, for the systems'
// walks over blocks that lie scattered in the world's pool and the heap. Only a hint: it never
// faults and changes no value.

#include <cstddef>
#include <cstdint>

namespace engine::hydra {

inline void prefetchBytes(const void* begin, std::size_t bytes) {
    if (begin == nullptr || bytes == 0) {
        return;
    }
    constexpr std::uintptr_t kLine = 64;
    const auto first = reinterpret_cast<std::uintptr_t>(begin) & ~(kLine - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(begin) + bytes - 1;
    for (std::uintptr_t line = first; line <= last; line += kLine) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): a line of the range asked for
        __builtin_prefetch(reinterpret_cast<const void*>(line));
    }
}

}  // namespace engine::hydra
