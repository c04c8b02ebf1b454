/*
 * Hands the given end offset to AnchorTweenAction; the class macro names InterpAction as the
 * parent, not the direct C++ base.
 */
#include "engine/actions/MoveAnchorAction.h"

KR_CLASS_IMPL(engine::actions::MoveAnchorAction, engine::actions::InterpAction,
              "engine::actions::MoveAnchorAction")

namespace engine::actions {

MoveAnchorAction::MoveAnchorAction(float duration, int curve, const Vector3<float>& offset)
    : AnchorTweenAction(duration, curve, offset) {}

MoveAnchorAction::~MoveAnchorAction() = default;

}  // namespace engine::actions
