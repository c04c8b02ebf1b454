/*
 * Passes duration, curve and offset on to PropertyOffsetAction, which reaches the colour through
 * AlphaProperty; no tweening is done here.
 */
#include "engine/actions/AlphaOffsetAction.h"

KR_CLASS_IMPL(engine::actions::AlphaOffsetAction, engine::actions::InterpAction,
              "engine::actions::AlphaOffsetAction")

namespace engine::actions {

AlphaOffsetAction::AlphaOffsetAction(float duration, int curve, float offset)
    : PropertyOffsetAction(duration, curve, offset) {}

AlphaOffsetAction::~AlphaOffsetAction() = default;

}  // namespace engine::actions
