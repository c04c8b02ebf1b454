#pragma once
// What a joint record is made of. Records are made only as revolute, prismatic, weld, distance and
// spring joints; the other kinds are names that scripts may compare with.

#include <cstdint>

namespace engine::hydra::box2d {

enum class JointKind : std::uint16_t {
    Unknown = 0,
    Revolute = 1,
    Hinge = 2,
    Prismatic = 3,
    Weld = 4,
    Distance = 5,
    Spring = 6,
    Pulley = 7,
};

}  // namespace engine::hydra::box2d
