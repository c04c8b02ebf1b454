#pragma once
// Tweens the location of the target (relative to its owner) to a given location (MoveAction) or
// by an offset from where it starts (MoveOffsetAction). Without a target the action only runs its
// clock.

#include "engine/Vector3.h"
#include "engine/actions/PropertyAction.h"

namespace engine::actions {

class MoveAction : public PropertyAction<Vector3<float>> {
    KR_CLASS(MoveAction, InterpAction)

    MoveAction(float duration, int curve, const Vector3<float>& location);
    ~MoveAction() override;

    void start() override;
    void update(float dt) override;
};

class MoveOffsetAction : public PropertyAction<Vector3<float>> {
    KR_CLASS(MoveOffsetAction, InterpAction)

    MoveOffsetAction(float duration, int curve, const Vector3<float>& offset);
    ~MoveOffsetAction() override;

    void start() override;
    void update(float dt) override;

    [[nodiscard]] const Vector3<float>& getOffset() const { return m_offset; }

private:
    Vector3<float> m_offset;
};

}  // namespace engine::actions
