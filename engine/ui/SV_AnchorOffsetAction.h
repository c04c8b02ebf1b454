#pragma once
// The offset animation of a scroll view's content: tweens the content window's anchor offset (x, y)
// to a given offset, anchored top-left to top-left, moving it by the change of the curve value since
// the last update as the anchor actions do. Made by the scroll view only; a target that is not a
// window is left alone while the clock runs.

#include "engine/actions/InterpAction.h"
#include "engine/math/Vector2.h"

namespace engine {

class SV_AnchorOffsetAction : public actions::InterpAction {
    KR_CLASS(SV_AnchorOffsetAction, actions::InterpAction)

    SV_AnchorOffsetAction(float duration, int curve, const Vector2<float>& end);
    ~SV_AnchorOffsetAction() override;

    void start() override;
    void update(float dt) override;

    [[nodiscard]] const Vector2<float>& getStartValue() const { return m_start; }
    [[nodiscard]] const Vector2<float>& getEndValue() const { return m_end; }

private:
    Vector2<float> m_start;
    Vector2<float> m_end;
    Vector2<float> m_last;
};

}  // namespace engine
