#include "engine/actions/MoveAction.h"

KR_CLASS_IMPL(engine::actions::MoveAction, engine::actions::InterpAction, "engine::actions::MoveAction")
KR_CLASS_IMPL(engine::actions::MoveOffsetAction, engine::actions::InterpAction,
              "engine::actions::MoveOffsetAction")

namespace engine::actions {

MoveAction::MoveAction(float duration, int curve, const Vector3<float>& location)
    : PropertyAction(duration, curve, location) {}

MoveAction::~MoveAction() = default;

MoveOffsetAction::MoveOffsetAction(float duration, int curve, const Vector3<float>& offset)
    : PropertyOffsetAction(duration, curve, offset) {}

MoveOffsetAction::~MoveOffsetAction() = default;

}  // namespace engine::actions
