#pragma once
// Tweens the scale of the target to a given scale (ScaleAction) or by an offset from where it
// starts (ScaleOffsetAction); an actor that never had a scale starts from (1, 1, 1). Without a
// target the action only runs its clock.

#include "engine/Vector3.h"
#include "engine/actions/PropertyAction.h"

namespace engine::actions {

class ScaleAction : public PropertyAction<Vector3<float>> {
    KR_CLASS(ScaleAction, InterpAction)

    ScaleAction(float duration, int curve, const Vector3<float>& scale);
    ~ScaleAction() override;

    void start() override;
    void update(float dt) override;
};

class ScaleOffsetAction : public PropertyAction<Vector3<float>> {
    KR_CLASS(ScaleOffsetAction, InterpAction)

    ScaleOffsetAction(float duration, int curve, const Vector3<float>& offset);
    ~ScaleOffsetAction() override;

    void start() override;
    void update(float dt) override;

    [[nodiscard]] const Vector3<float>& getOffset() const { return m_offset; }

private:
    Vector3<float> m_offset;
};

}  // namespace engine::actions
