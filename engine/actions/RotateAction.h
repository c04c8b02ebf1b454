#pragma once
// Tweens the rotation of the target, in degrees, to a given rotation (RotateAction) or by an
// offset from where it starts (RotateOffsetAction). Without a target the action only runs its
// clock.

#include "engine/Vector3.h"
#include "engine/actions/PropertyAction.h"

namespace engine::actions {

class RotateAction : public PropertyAction<Vector3<float>> {
    KR_CLASS(RotateAction, InterpAction)

    RotateAction(float duration, int curve, const Vector3<float>& rotation);
    ~RotateAction() override;

    void start() override;
    void update(float dt) override;
};

class RotateOffsetAction : public PropertyAction<Vector3<float>> {
    KR_CLASS(RotateOffsetAction, InterpAction)

    RotateOffsetAction(float duration, int curve, const Vector3<float>& offset);
    ~RotateOffsetAction() override;

    void start() override;
    void update(float dt) override;

    [[nodiscard]] const Vector3<float>& getOffset() const { return m_offset; }

private:
    Vector3<float> m_offset;
};

}  // namespace engine::actions
