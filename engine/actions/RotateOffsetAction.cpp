/*
 * Passes the offset to PropertyOffsetAction, which adds it per component to the rotation at start:
 * 350 with offset 20 heads for 370.
 */
#include "engine/actions/RotateOffsetAction.h"

KR_CLASS_IMPL(engine::actions::RotateOffsetAction, engine::actions::InterpAction,
              "engine::actions::RotateOffsetAction")

namespace engine::actions {

RotateOffsetAction::RotateOffsetAction(float duration, int curve, const Vector3<float>& offset)
    : PropertyOffsetAction(duration, curve, offset) {}

RotateOffsetAction::~RotateOffsetAction() = default;

}  // namespace engine::actions
