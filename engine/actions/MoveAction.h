#pragma once
// Tweens the location of the target (relative to its owner) to a given location (MoveAction) or
// by an offset from where it starts (MoveOffsetAction). Without a target the action only runs its
// clock.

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

class MoveOffsetAction : public PropertyOffsetAction<LocationProperty> {
    KR_CLASS(MoveOffsetAction, InterpAction)

    MoveOffsetAction(float duration, int curve, const Vector3<float>& offset);
    ~MoveOffsetAction() override;
};

}  // namespace engine::actions
