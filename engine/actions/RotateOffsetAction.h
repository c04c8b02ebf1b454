#pragma once
// Tweens the rotation of the target, in degrees, by an offset from where it starts. Without a target
// the action only runs its clock.

#include "engine/actions/PropertyOffsetAction.h"
#include "engine/actions/RotateAction.h"
#include "engine/math/Vector3.h"

namespace engine::actions {

class RotateOffsetAction : public PropertyOffsetAction<RotationProperty> {
    KR_CLASS(RotateOffsetAction, InterpAction)

    RotateOffsetAction(float duration, int curve, const Vector3<float>& offset);
    ~RotateOffsetAction() override;
};

}  // namespace engine::actions
