#pragma once
// Tweens the colour of the target by an offset from where it starts, the end clamped to [0, 1]. The
// curve value and the colour that is set are clamped to [0, 1] component by component. Without a
// target the action only runs its clock.

#include "engine/actions/ColorAction.h"
#include "engine/actions/PropertyOffsetAction.h"
#include "engine/math/ColorOffset.h"

namespace engine::actions {

class ColorOffsetAction : public PropertyOffsetAction<ColorProperty, ColorOffset<float>> {
    KR_CLASS(ColorOffsetAction, InterpAction)

    ColorOffsetAction(float duration, int curve, const ColorOffset<float>& offset);
    ~ColorOffsetAction() override;
};

}  // namespace engine::actions
