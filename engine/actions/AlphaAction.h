#pragma once
// Tweens the alpha of the target's colour to a given value (AlphaAction) or by an offset from where
// it starts (AlphaOffsetAction); red, green and blue stay as they are. Alpha is not clamped, so an
// offset may take it above 1. Without a target the action only runs its clock.

#include "engine/actions/PropertyAction.h"

namespace engine::actions {

struct AlphaProperty {
    using Value = float;
    [[nodiscard]] static bool read(const ActorBase* target, float& value);
    static void write(ActorBase* target, float value);
};

class AlphaAction : public PropertyAction<AlphaProperty> {
    KR_CLASS(AlphaAction, InterpAction)

    AlphaAction(float duration, int curve, float alpha);
    ~AlphaAction() override;
};

class AlphaOffsetAction : public PropertyOffsetAction<AlphaProperty> {
    KR_CLASS(AlphaOffsetAction, InterpAction)

    AlphaOffsetAction(float duration, int curve, float offset);
    ~AlphaOffsetAction() override;
};

}  // namespace engine::actions
