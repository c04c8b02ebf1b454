#pragma once

#include <cstdint>

namespace engine {

// How a texture is loaded: the pixel format number, whether to build mipmaps, and whether to
// enlarge the storage to powers of two. Handed whole to the texture loader as one unnamed option.
struct TextureOptions {
    std::int32_t format = 5;  // 0 RGBA, 1 RGB, 2 grey with alpha, 3 alpha, 4 grey, 5 chosen from the picture
    bool mipmaps = false;
    bool force_power_of_two = false;

    bool operator==(const TextureOptions&) const = default;
};

}  // namespace engine
