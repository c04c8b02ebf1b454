/*
 * Passes the end zoom to PropertyAction, which adds each curve step to the camera's current zoom
 * instead of overwriting it.
 */
#include "engine/actions/ZoomFactorAction.h"

KR_CLASS_IMPL(engine::actions::ZoomFactorAction, engine::actions::InterpAction,
              "engine::actions::ZoomFactorAction")

namespace engine::actions {

ZoomFactorAction::ZoomFactorAction(float duration, int curve, float zoom)
    : PropertyAction(duration, curve, zoom) {}

ZoomFactorAction::~ZoomFactorAction() = default;

}  // namespace engine::actions
