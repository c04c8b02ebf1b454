#pragma once
// Tweens the colour of the target to a given colour. The curve value and the colour that is set are
// clamped to [0, 1] component by component. Without a target the action only runs its clock.

#include "engine/actions/PropertyAction.h"
#include "engine/math/Color.h"
#include "engine/scene/ActorBase.h"

namespace engine::actions {

struct ColorProperty : MemberProperty<ActorBase, &ActorBase::getColor, &ActorBase::setColor> {
    [[nodiscard]] static Color<float> limit(const Color<float>& color);
};

class ColorAction : public PropertyAction<ColorProperty> {
    KR_CLASS(ColorAction, InterpAction)

    ColorAction(float duration, int curve, const Color<float>& color);
    ~ColorAction() override;
};

}  // namespace engine::actions
