#pragma once
// Tweens the world size of a target camera. A target that is not a camera is left alone while the
// clock runs as usual.

#include "engine/actions/PropertyAction.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Camera.h"

namespace engine::actions {

using WorldSizeProperty = MemberProperty<Camera, &Camera::getWorldSize, &Camera::setWorldSize>;

class WorldSizeAction : public PropertyAction<WorldSizeProperty> {
    KR_CLASS(WorldSizeAction, InterpAction)

    WorldSizeAction(float duration, int curve, const Vector2<float>& size);
    ~WorldSizeAction() override;
};

}  // namespace engine::actions
