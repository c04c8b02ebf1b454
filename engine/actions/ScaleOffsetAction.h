#pragma once
// Tweens the scale of the target by an offset from where it starts; an actor that never had a scale
// starts from (1, 1, 1). Without a target the action only runs its clock.

#include "engine/actions/PropertyOffsetAction.h"
#include "engine/actions/ScaleAction.h"
#include "engine/math/Vector3.h"

namespace engine::actions {

class ScaleOffsetAction : public PropertyOffsetAction<ScaleProperty> {
    KR_CLASS(ScaleOffsetAction, InterpAction)

    ScaleOffsetAction(float duration, int curve, const Vector3<float>& offset);
    ~ScaleOffsetAction() override;
};

}  // namespace engine::actions
