#pragma once
// How a distance or spring joint gives: the spring's frequency and damping ratio (a frequency of 0
// makes the joint rigid), and the share of the created length that the joint's rest length starts at.

namespace engine::hydra::box2d {

struct JointSoftness {
    float frequency_hz = 2.0F;
    float damping_ratio = 0.2F;
    float initial_compression_ratio = 1.0F;
};

}  // namespace engine::hydra::box2d
