#pragma once
// The calling process's memory mappings, read from /proc/self/maps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kr::test {

struct Mapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;  // one past the last byte
    [[nodiscard]] std::size_t size() const { return end - begin; }
};

[[nodiscard]] std::vector<Mapping> processMappings();
// The mapping holding `address`, if any.
[[nodiscard]] std::optional<Mapping> mappingContaining(const void* address);

}  // namespace kr::test
