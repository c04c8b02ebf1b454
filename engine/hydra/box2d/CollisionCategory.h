#pragma once
// The collision category bits that scripts name. They go into a collider's 16-bit category and mask
// fields.

#include <cstdint>

namespace engine::hydra::box2d {

struct CollisionCategory {
    static constexpr std::int32_t NoCollisionCategory = 0;
    static constexpr std::int32_t DefaultCategory = 1;
    static constexpr std::int32_t GameCategory1 = 2;
    static constexpr std::int32_t GameCategory2 = 4;
    static constexpr std::int32_t GameCategory3 = 8;
    static constexpr std::int32_t GameCategory4 = 16;
    static constexpr std::int32_t GameCategory5 = 32;
    static constexpr std::int32_t GameCategory6 = 64;
    static constexpr std::int32_t GameCategory7 = 128;
    static constexpr std::int32_t GameCategory8 = 256;
    static constexpr std::int32_t GameCategory9 = 32768;
};

}  // namespace engine::hydra::box2d
