/*
 * Hands the offset to PropertyOffsetAction; it has a type of its own, ColorOffset, while the
 * tweened value goes through ColorProperty.
 */
#include "engine/actions/ColorOffsetAction.h"

KR_CLASS_IMPL(engine::actions::ColorOffsetAction, engine::actions::InterpAction,
              "engine::actions::ColorOffsetAction")

namespace engine::actions {

ColorOffsetAction::ColorOffsetAction(float duration, int curve, const ColorOffset<float>& offset)
    : PropertyOffsetAction(duration, curve, offset) {}

ColorOffsetAction::~ColorOffsetAction() = default;

}  // namespace engine::actions
