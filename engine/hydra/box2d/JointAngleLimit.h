#pragma once
// The bounds of a revolute joint's angle, in radians.

namespace engine::hydra::box2d {

struct JointAngleLimit {
    float lower_limit = 0.0F;
    float upper_limit = 0.0F;
};

}  // namespace engine::hydra::box2d
