#pragma once
// Tweens the alpha of the target's colour to a given value; red, green and blue stay as they are.
// Without a target the action only runs its clock.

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

}  // namespace engine::actions
