#pragma once
// The jump-boots pickup's animated, skinned model; its gameplay lives in its script. `construct` builds
// the model in a child object textured with texture B when the flag is set, else with texture A, then
// scaled, and hands it to the script's "assignRenderObjectAndSkeleton". Each call builds a further
// model; nothing runs per step.

#include <string>

#include "game/TransformCachingBehavior.h"

namespace game {

class NativeJumpbootsBehavior : public TransformCachingBehavior {
    KR_CLASS(NativeJumpbootsBehavior, engine::hydra::LuaBehavior)

    NativeJumpbootsBehavior() = default;
    ~NativeJumpbootsBehavior() override = default;

    void process(float dt) override;

    virtual void construct(const std::string& textureA, const std::string& textureB,
                           const std::string& skeleton, float yaw, float scale, bool flag);
};

}  // namespace game
