/*
 * Passes the end scale to PropertyAction, which captures the start scale in start and steps
 * towards this end in update.
 */
#include "engine/actions/ScaleAction.h"

KR_CLASS_IMPL(engine::actions::ScaleAction, engine::actions::InterpAction, "engine::actions::ScaleAction")

namespace engine::actions {

ScaleAction::ScaleAction(float duration, int curve, const Vector3<float>& scale)
    : PropertyAction(duration, curve, scale) {}

ScaleAction::~ScaleAction() = default;

}  // namespace engine::actions
