// Atlas descriptions as texture packers write them: whatever the bytes, the reader either refuses
// the file or gives sub-textures whose transforms are finite and named inside the atlas's database.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/resources/AtlasDataLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    engine::TextureAtlasData::SubTextures subTextures;
    const engine::URI requested("assets", "atlas.png.atlas");
    if (!engine::AtlasDataLoader::parse(bytes, requested, subTextures)) {
        return 0;
    }
    for (const auto& [uri, transform] : subTextures) {
        if (uri.scheme() != requested.scheme()) {
            __builtin_trap();
        }
        for (const float element : transform.m) {
            if (!std::isfinite(element)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
