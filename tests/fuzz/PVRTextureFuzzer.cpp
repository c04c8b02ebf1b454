// PVR texture files from packages: whatever the bytes, the reader either refuses them or gives levels
// that lie inside them, and level 0 of PVRTC data decodes without reading past it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/renderer/PVRTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto pvr = engine::PVRTexture::parse(data, size, error);
    if (!pvr) {
        return 0;
    }
    for (const auto& level : pvr->levels) {
        if (level.data < data || level.data + level.size > data + size) {
            __builtin_trap();
        }
    }
    if (pvr->isCompressed() && !pvr->levels.empty()) {
        const auto& first = pvr->levels[0];
        const auto rgba = engine::PVRTexture::decodePVRTC(first.data, first.size, first.width, first.height,
                                                          pvr->isTwoBitPVRTC());
        if (!rgba.empty() && rgba.size() != static_cast<std::size_t>(first.width) * first.height * 4) {
            __builtin_trap();
        }
    }
    return 0;
}
