#pragma once
// The limits at which a joint breaks, and what it calls when it does. The defaults (the largest
// float) never break.

#include <limits>

#include "engine/hydra/box2d/JointBreakSignal.h"

namespace engine::hydra::box2d {

class Joint;

struct JointBreakability {
    float max_reaction_force = std::numeric_limits<float>::max();
    float max_torque = std::numeric_limits<float>::max();
    TypedCallbackSignal<void(const Joint&)> on_break;
};

}  // namespace engine::hydra::box2d
