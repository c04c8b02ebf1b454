#include "engine/actions/ZoomFactorAction.h"

KR_CLASS_IMPL(engine::actions::ZoomFactorAction, engine::actions::InterpAction,
              "engine::actions::ZoomFactorAction")
KR_CLASS_IMPL(engine::actions::ZoomFactorOffsetAction, engine::actions::InterpAction,
              "engine::actions::ZoomFactorOffsetAction")

namespace engine::actions {

ZoomFactorAction::ZoomFactorAction(float duration, int curve, float zoom)
    : PropertyAction(duration, curve, zoom) {}

ZoomFactorAction::~ZoomFactorAction() = default;

ZoomFactorOffsetAction::ZoomFactorOffsetAction(float duration, int curve, float offset)
    : PropertyOffsetAction(duration, curve, offset) {}

ZoomFactorOffsetAction::~ZoomFactorOffsetAction() = default;

}  // namespace engine::actions
