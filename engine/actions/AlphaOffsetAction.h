#pragma once
// Tweens the alpha of the target's colour by an offset from where it starts; red, green and blue stay
// as they are. Alpha is not clamped, so an offset may take it above 1. Without a target the action
// only runs its clock.

#include "engine/actions/AlphaAction.h"
#include "engine/actions/PropertyOffsetAction.h"

namespace engine::actions {

class AlphaOffsetAction : public PropertyOffsetAction<AlphaProperty> {
    KR_CLASS(AlphaOffsetAction, InterpAction)

    AlphaOffsetAction(float duration, int curve, float offset);
    ~AlphaOffsetAction() override;
};

}  // namespace engine::actions
