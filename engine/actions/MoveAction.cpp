/*
 * Gives PropertyAction a location as the end value; starting and stepping the tween are left to
 * that base.
 */
#include "engine/actions/MoveAction.h"

KR_CLASS_IMPL(engine::actions::MoveAction, engine::actions::InterpAction, "engine::actions::MoveAction")

namespace engine::actions {

MoveAction::MoveAction(float duration, int curve, const Vector3<float>& location)
    : PropertyAction(duration, curve, location) {}

MoveAction::~MoveAction() = default;

}  // namespace engine::actions
