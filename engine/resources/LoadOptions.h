#pragma once
// Options passed with resource requests: named values, in order. Engine code usually passes a list
// of one unnamed value; an empty list means that no options are given.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class class_base;

// How a texture is loaded: the pixel format number, whether to build mipmaps, and whether to
// enlarge the storage to powers of two.
struct TextureOptions {
    std::uint32_t format = 0;
    bool mipmaps = false;
    bool force_power_of_two = false;
    bool operator==(const TextureOptions&) const = default;
};

using ResourceParameterValue = std::variant<std::monostate, bool, std::int32_t, std::uint32_t, float, double,
                                            std::string, TextureOptions, const class_base*>;

using LoadOptions = std::vector<std::pair<std::string, ResourceParameterValue>>;

}  // namespace engine
