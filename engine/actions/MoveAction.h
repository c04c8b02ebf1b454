#pragma once
// Tweens the location of the target (relative to its owner) to a given location. Without a target
// the action only runs its clock.

#include "engine/actions/PropertyAction.h"
#include "engine/math/Vector3.h"
#include "engine/scene/ActorBase.h"

namespace engine::actions {

using LocationProperty = MemberProperty<ActorBase, &ActorBase::getLocation, &ActorBase::setLocation>;

class MoveAction : public PropertyAction<LocationProperty> {
    KR_CLASS(MoveAction, InterpAction)

    MoveAction(float duration, int curve, const Vector3<float>& location);
    ~MoveAction() override;
};

}  // namespace engine::actions
