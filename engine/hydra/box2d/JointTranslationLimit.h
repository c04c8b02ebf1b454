#pragma once
// The bounds of a prismatic joint's translation along its axis.

namespace engine::hydra::box2d {

struct JointTranslationLimit {
    float lower_translation_limit = 0.0F;
    float upper_translation_limit = 0.0F;
};

}  // namespace engine::hydra::box2d
