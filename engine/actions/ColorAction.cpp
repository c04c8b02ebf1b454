#include "engine/actions/ColorAction.h"

#include <algorithm>

KR_CLASS_IMPL(engine::actions::ColorAction, engine::actions::InterpAction, "engine::actions::ColorAction")
KR_CLASS_IMPL(engine::actions::ColorOffsetAction, engine::actions::InterpAction,
              "engine::actions::ColorOffsetAction")

namespace engine::actions {

namespace {

float clamp01(float v) {
    return std::clamp(v, 0.0F, 1.0F);
}

}  // namespace

Color<float> ColorProperty::limit(const Color<float>& color) {
    return {clamp01(color.r), clamp01(color.g), clamp01(color.b), clamp01(color.a)};
}

ColorAction::ColorAction(float duration, int curve, const Color<float>& color)
    : PropertyAction(duration, curve, color) {}

ColorAction::~ColorAction() = default;

ColorOffsetAction::ColorOffsetAction(float duration, int curve, const ColorOffset<float>& offset)
    : PropertyOffsetAction(duration, curve, offset) {}

ColorOffsetAction::~ColorOffsetAction() = default;

}  // namespace engine::actions
