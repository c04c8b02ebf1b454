#pragma once
// The base of the actions that tween the anchor offset of a target window (MoveAnchorAction,
// MoveAnchorOffsetAction). `start` takes the window's offset as the start and last value; each
// update moves the offset by the change of the curve value since the last update (offset +
// (value - last)), so anchor actions and direct anchor changes on one window add up, and places
// the window where its anchor then puts it. A target that is not a window is left alone while the
// clock runs.

#include "engine/actions/InterpAction.h"
#include "engine/math/Vector3.h"

namespace engine::actions {

class AnchorTweenAction : public InterpAction {
public:
    ~AnchorTweenAction() override;

    void start() override;
    void update(float dt) override;

    [[nodiscard]] const Vector3<float>& getStartValue() const { return m_start; }
    [[nodiscard]] const Vector3<float>& getEndValue() const { return m_end; }
    [[nodiscard]] const Vector3<float>& getLastValue() const { return m_last; }

protected:
    AnchorTweenAction(float duration, int curve, const Vector3<float>& end);

    // The end value from the start value, once the start is known; the end as given here.
    [[nodiscard]] virtual Vector3<float> endFrom(const Vector3<float>& start) const;

    Vector3<float> m_start;
    Vector3<float> m_end;
    Vector3<float> m_last;
};

}  // namespace engine::actions
