// A blob file's header and index. Every entry handed out must lie inside the file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/archon/ArchonBlobIndex.h"
#include "tests/support/MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kr::test::MemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
    const auto index = engine::ArchonBlobIndex::read(file, "fuzz.blob");
    if (index) {
        for (const auto& entry : index->entries()) {
            if (static_cast<std::uint64_t>(entry.offset) + entry.size > size) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
