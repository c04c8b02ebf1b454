/*
 * Tweens by a delta: the base is built with an empty end, and endFrom supplies the real one.
 */
#include "engine/actions/MoveAnchorOffsetAction.h"

KR_CLASS_IMPL(engine::actions::MoveAnchorOffsetAction, engine::actions::InterpAction,
              "engine::actions::MoveAnchorOffsetAction")

namespace engine::actions {

MoveAnchorOffsetAction::MoveAnchorOffsetAction(float duration, int curve, const Vector3<float>& delta)
    : AnchorTweenAction(duration, curve, {}), m_delta(delta) {}

MoveAnchorOffsetAction::~MoveAnchorOffsetAction() = default;

// Start (10, 0, 0) with delta (5, 0, 0) gives (15, 0, 0).
Vector3<float> MoveAnchorOffsetAction::endFrom(const Vector3<float>& start) const {
    return start + m_delta;
}

}  // namespace engine::actions
