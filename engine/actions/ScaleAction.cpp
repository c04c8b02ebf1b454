#include "engine/actions/ScaleAction.h"

KR_CLASS_IMPL(engine::actions::ScaleAction, engine::actions::InterpAction, "engine::actions::ScaleAction")
KR_CLASS_IMPL(engine::actions::ScaleOffsetAction, engine::actions::InterpAction,
              "engine::actions::ScaleOffsetAction")

namespace engine::actions {

ScaleAction::ScaleAction(float duration, int curve, const Vector3<float>& scale)
    : PropertyAction(duration, curve, scale) {}

ScaleAction::~ScaleAction() = default;

ScaleOffsetAction::ScaleOffsetAction(float duration, int curve, const Vector3<float>& offset)
    : PropertyOffsetAction(duration, curve, offset) {}

ScaleOffsetAction::~ScaleOffsetAction() = default;

}  // namespace engine::actions
