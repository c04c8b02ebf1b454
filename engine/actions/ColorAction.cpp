/*
 * Tweens a colour through PropertyAction, with limit as the clamp that ColorProperty adds to the
 * plain accessors.
 */
#include "engine/actions/ColorAction.h"

#include <algorithm>

KR_CLASS_IMPL(engine::actions::ColorAction, engine::actions::InterpAction, "engine::actions::ColorAction")

namespace engine::actions {

namespace {

float clamp01(float v) {
    return std::clamp(v, 0.0F, 1.0F);
}

}  // namespace

// Components are clamped separately, so (1.2, 0.5, -0.1, 1) becomes (1, 0.5, 0, 1).
Color<float> ColorProperty::limit(const Color<float>& color) {
    return {clamp01(color.r), clamp01(color.g), clamp01(color.b), clamp01(color.a)};
}

ColorAction::ColorAction(float duration, int curve, const Color<float>& color)
    : PropertyAction(duration, curve, color) {}

ColorAction::~ColorAction() = default;

}  // namespace engine::actions
