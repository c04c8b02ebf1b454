// A database's manifest. The first byte picks the configuration wanted; every body file reads as the
// rest of the input again, so bodies in files are reached too. No name asked for may leave the package.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/archon/ArchonManifest.h"
#include "engine/files/LocalFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const char* const languages[] = {"en", "de", "zh-Hans", ""};
    static const char* const subConfigs[] = {"", "hq", "high-quality", "low-quality"};
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const auto manifest = engine::ArchonManifest::read(
        bytes, subConfigs[(data[0] >> 2) % 4], languages[data[0] % 4],
        [&](const std::string& name, std::vector<std::uint8_t>& out) {
            if (!engine::isRelativeNameInside(name)) {
                __builtin_trap();
            }
            out = bytes;
            return true;
        },
        "fuzz");
    if (manifest) {
        for (const std::string& name : manifest->assets()) {
            if (!engine::isRelativeNameInside(name)) {
                __builtin_trap();
            }
        }
        for (const std::string& name : manifest->blobs()) {
            if (!engine::isRelativeNameInside(name)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
