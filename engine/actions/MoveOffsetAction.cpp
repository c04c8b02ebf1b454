/*
 * Passes the offset to PropertyOffsetAction, whose start adds it to the captured location: x 10
 * with offset 5 ends at 15.
 */
#include "engine/actions/MoveOffsetAction.h"

KR_CLASS_IMPL(engine::actions::MoveOffsetAction, engine::actions::InterpAction,
              "engine::actions::MoveOffsetAction")

namespace engine::actions {

MoveOffsetAction::MoveOffsetAction(float duration, int curve, const Vector3<float>& offset)
    : PropertyOffsetAction(duration, curve, offset) {}

MoveOffsetAction::~MoveOffsetAction() = default;

}  // namespace engine::actions
