#pragma once
// The jump-boots pickup's animated, skinned model; its gameplay lives in its script. `construct` builds
// the model in a child object textured with texture B when the flag is set, else with texture A, then
// scaled, and hands it to the script's "assignRenderObjectAndSkeleton". Each call builds a further
// model; nothing runs per step.

#include <string>

#include "engine/hydra/LuaBehavior.h"

namespace engine::hydra {
class TransformComponent;
}

namespace game {

class NativeJumpbootsBehavior : public engine::hydra::LuaBehavior {
    KR_CLASS(NativeJumpbootsBehavior, engine::hydra::LuaBehavior)

    NativeJumpbootsBehavior() = default;
    ~NativeJumpbootsBehavior() override = default;

    void attached(const engine::class_base* initialData) override;
    void process(float dt) override;

    virtual void construct(const std::string& textureA, const std::string& textureB,
                           const std::string& skeleton, float yaw, float scale, bool flag);

    // The cached transform while it is still the object's; null once removed.
    [[nodiscard]] engine::hydra::TransformComponent* getTransform() const;

private:
    engine::hydra::TransformComponent* m_transform = nullptr;
};

}  // namespace game
