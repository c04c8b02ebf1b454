/*
 * Passes the end rotation to PropertyAction, which applies the curve's change at each update on
 * top of the current rotation.
 */
#include "engine/actions/RotateAction.h"

KR_CLASS_IMPL(engine::actions::RotateAction, engine::actions::InterpAction, "engine::actions::RotateAction")

namespace engine::actions {

RotateAction::RotateAction(float duration, int curve, const Vector3<float>& rotation)
    : PropertyAction(duration, curve, rotation) {}

RotateAction::~RotateAction() = default;

}  // namespace engine::actions
