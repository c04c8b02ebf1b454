#pragma once
// Tweens the rotation of the target, in degrees, to a given rotation. Without a target the action
// only runs its clock.

#include "engine/actions/PropertyAction.h"
#include "engine/math/Vector3.h"
#include "engine/scene/ActorBase.h"

namespace engine::actions {

using RotationProperty = MemberProperty<ActorBase, &ActorBase::getRotation, &ActorBase::setRotation>;

class RotateAction : public PropertyAction<RotationProperty> {
    KR_CLASS(RotateAction, InterpAction)

    RotateAction(float duration, int curve, const Vector3<float>& rotation);
    ~RotateAction() override;
};

}  // namespace engine::actions
