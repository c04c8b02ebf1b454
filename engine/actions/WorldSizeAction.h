#pragma once
// Tweens the world size of a target camera. A target that is not a camera is left alone while the
// clock runs as usual.

#include "engine/Vector2.h"
#include "engine/actions/PropertyAction.h"

namespace engine::actions {

class WorldSizeAction : public PropertyAction<Vector2<float>> {
    KR_CLASS(WorldSizeAction, InterpAction)

    WorldSizeAction(float duration, int curve, const Vector2<float>& size);
    ~WorldSizeAction() override;

    void start() override;
    void update(float dt) override;
};

}  // namespace engine::actions
