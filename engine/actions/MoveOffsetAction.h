#pragma once
// Tweens the location of the target (relative to its owner) by an offset from where it starts.
// Without a target the action only runs its clock.

#include "engine/actions/MoveAction.h"
#include "engine/actions/PropertyOffsetAction.h"
#include "engine/math/Vector3.h"

namespace engine::actions {

class MoveOffsetAction : public PropertyOffsetAction<LocationProperty> {
    KR_CLASS(MoveOffsetAction, InterpAction)

    MoveOffsetAction(float duration, int curve, const Vector3<float>& offset);
    ~MoveOffsetAction() override;
};

}  // namespace engine::actions
