#pragma once
// An enemy's animated, skinned model; its gameplay lives in its script. `construct` builds the model in a
// child object (engine/hydra: a skeleton component and its render component) scaled and textured with
// texture A (texture B and the flag are not used), and hands both to the script's
// "assignRenderObjectAndSkeleton". Each call builds a further model; nothing runs per step.

#include <string>

#include "game/TransformCachingBehavior.h"

namespace game {

class NativeEnemyBehavior : public TransformCachingBehavior {
    KR_CLASS(NativeEnemyBehavior, engine::hydra::LuaBehavior)

    NativeEnemyBehavior() = default;
    ~NativeEnemyBehavior() override = default;

    void process(float dt) override;

    virtual void construct(const std::string& textureA, const std::string& textureB,
                           const std::string& skeleton, float yaw, float scale, bool flag);
};

}  // namespace game
