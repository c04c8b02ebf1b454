#pragma once
// A joint's motor: its speed and the most it may exert. A revolute joint takes max_torque as a
// torque, a prismatic joint as a force.

namespace engine::hydra::box2d {

struct JointMotor {
    float speed = 10.0F;
    float max_torque = 100.0F;
};

}  // namespace engine::hydra::box2d
