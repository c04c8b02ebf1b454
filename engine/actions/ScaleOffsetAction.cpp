/*
 * Passes the offset to PropertyOffsetAction, which adds it rather than multiplying: a scale of 2
 * with offset 0.5 ends at 2.5.
 */
#include "engine/actions/ScaleOffsetAction.h"

KR_CLASS_IMPL(engine::actions::ScaleOffsetAction, engine::actions::InterpAction,
              "engine::actions::ScaleOffsetAction")

namespace engine::actions {

ScaleOffsetAction::ScaleOffsetAction(float duration, int curve, const Vector3<float>& offset)
    : PropertyOffsetAction(duration, curve, offset) {}

ScaleOffsetAction::~ScaleOffsetAction() = default;

}  // namespace engine::actions
