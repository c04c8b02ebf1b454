/*
 * Reads the process's own memory ranges from Linux's /proc/self/maps and finds the one holding an
 * address. Each lookup reads the file again, so it reflects the mappings at that moment.
 */
#include "tests/support/ProcessMaps.h"

#include <cstdio>

namespace kr::test {

std::vector<Mapping> processMappings() {
    std::vector<Mapping> mappings;
    std::FILE* const maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) {
        return mappings;
    }
    char line[4096];
    while (std::fgets(line, sizeof(line), maps) != nullptr) {
        unsigned long long begin = 0;
        unsigned long long end = 0;
        // A line starts with its range in hex, such as "1000-2000"; one that does not is skipped.
        if (std::sscanf(line, "%llx-%llx", &begin, &end) == 2) {
            mappings.push_back(Mapping{static_cast<std::uintptr_t>(begin), static_cast<std::uintptr_t>(end)});
        }
    }
    std::fclose(maps);
    return mappings;
}

std::optional<Mapping> mappingContaining(const void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    for (const Mapping& m : processMappings()) {
        // The end is exclusive: for 1000-2000, 1fff is inside and 2000 is not.
        if (a >= m.begin && a < m.end) {
            return m;
        }
    }
    return std::nullopt;
}

}  // namespace kr::test
