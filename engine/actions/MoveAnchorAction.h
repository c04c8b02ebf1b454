#pragma once
// Tweens the anchor offset of a target window to a given offset (AnchorTweenAction says how).

#include "engine/actions/AnchorTweenAction.h"

namespace engine::actions {

class MoveAnchorAction : public AnchorTweenAction {
    KR_CLASS(MoveAnchorAction, InterpAction)

    MoveAnchorAction(float duration, int curve, const Vector3<float>& offset);
    ~MoveAnchorAction() override;
};

}  // namespace engine::actions
