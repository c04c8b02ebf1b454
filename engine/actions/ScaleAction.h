#pragma once
// Tweens the scale of the target to a given scale; an actor that never had a scale starts from
// (1, 1, 1). Without a target the action only runs its clock.

#include "engine/actions/PropertyAction.h"
#include "engine/math/Vector3.h"
#include "engine/scene/ActorBase.h"

namespace engine::actions {

using ScaleProperty = MemberProperty<ActorBase, &ActorBase::getScale, &ActorBase::setScale>;

class ScaleAction : public PropertyAction<ScaleProperty> {
    KR_CLASS(ScaleAction, InterpAction)

    ScaleAction(float duration, int curve, const Vector3<float>& scale);
    ~ScaleAction() override;
};

}  // namespace engine::actions
