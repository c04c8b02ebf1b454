/*
 * Passes the offset to PropertyOffsetAction, which fixes the end when the action starts: zoom 1.5
 * with offset 0.5 heads for 2.
 */
#include "engine/actions/ZoomFactorOffsetAction.h"

KR_CLASS_IMPL(engine::actions::ZoomFactorOffsetAction, engine::actions::InterpAction,
              "engine::actions::ZoomFactorOffsetAction")

namespace engine::actions {

ZoomFactorOffsetAction::ZoomFactorOffsetAction(float duration, int curve, float offset)
    : PropertyOffsetAction(duration, curve, offset) {}

ZoomFactorOffsetAction::~ZoomFactorOffsetAction() = default;

}  // namespace engine::actions
