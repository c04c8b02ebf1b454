#pragma once
// Tweens the target's delta-time factor. The target's tick receives time already scaled by that
// factor, so the action divides its dt by the factor it finds to keep its own clock on frame time:
// a tween from 1 to 0.5 over 1 s ends after 1 s of frames. With a factor of 0 it ends in the update
// that finds it. Without a target the action only runs its clock, on the dt it is given.

#include "engine/actions/PropertyAction.h"
#include "engine/scene/ActorBase.h"

namespace engine::actions {

using DeltaTimeFactorProperty =
    MemberProperty<ActorBase, &ActorBase::getDeltaTimeFactor, &ActorBase::setDeltaTimeFactor>;

class DeltaTimeAction : public PropertyAction<DeltaTimeFactorProperty> {
    KR_CLASS(DeltaTimeAction, InterpAction)

    DeltaTimeAction(float duration, int curve, float factor);
    ~DeltaTimeAction() override;

    void update(float dt) override;
};

}  // namespace engine::actions
