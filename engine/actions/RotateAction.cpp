#include "engine/actions/RotateAction.h"

KR_CLASS_IMPL(engine::actions::RotateAction, engine::actions::InterpAction, "engine::actions::RotateAction")
KR_CLASS_IMPL(engine::actions::RotateOffsetAction, engine::actions::InterpAction,
              "engine::actions::RotateOffsetAction")

namespace engine::actions {

RotateAction::RotateAction(float duration, int curve, const Vector3<float>& rotation)
    : PropertyAction(duration, curve, rotation) {}

RotateAction::~RotateAction() = default;

RotateOffsetAction::RotateOffsetAction(float duration, int curve, const Vector3<float>& offset)
    : PropertyOffsetAction(duration, curve, offset) {}

RotateOffsetAction::~RotateOffsetAction() = default;

}  // namespace engine::actions
