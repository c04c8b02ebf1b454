#pragma once
// Tweens the anchor offset of a target window by a given amount from the offset it has when the
// action starts (AnchorTweenAction says how).

#include "engine/actions/AnchorTweenAction.h"

namespace engine::actions {

class MoveAnchorOffsetAction : public AnchorTweenAction {
    KR_CLASS(MoveAnchorOffsetAction, InterpAction)

    MoveAnchorOffsetAction(float duration, int curve, const Vector3<float>& delta);
    ~MoveAnchorOffsetAction() override;

    [[nodiscard]] const Vector3<float>& getDelta() const { return m_delta; }

protected:
    [[nodiscard]] Vector3<float> endFrom(const Vector3<float>& start) const override;

private:
    Vector3<float> m_delta;
};

}  // namespace engine::actions
