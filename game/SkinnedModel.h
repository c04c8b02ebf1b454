#pragma once
// The skinned model that the enemy and the jump-boots behaviours build: a child of the behaviour's
// object turned by `yaw` about the vertical axis, with a skeleton component of the loaded skeleton
// and a skeleton render component of the given scale and texture, handed to the behaviour's script
// through "assignRenderObjectAndSkeleton" (table, the child's handle, the skeleton component).

#include <string>

#include "krlb/Ref.h"

namespace engine::hydra {
class GameObject;
}

namespace game {

struct SkinnedModel {
    std::string texture;
    std::string skeleton;
    float yaw = 0.0F;
    float scale = 1.0F;
    // The enemy sets the scale before the texture, the jump boots after it.
    bool scale_first = true;

    // Builds the model under `owner` and tells `script`; a skeleton that does not load leaves the
    // skeleton component without a model. False, building nothing, without an owner.
    bool build(engine::hydra::GameObject* owner, const krlb::Ref& script) const;
};

}  // namespace game
