#pragma once
// Tweens the alpha of the target's colour to a given value (AlphaAction) or by an offset from where
// it starts (AlphaOffsetAction); red, green and blue stay as they are. Alpha is not clamped, so an
// offset may take it above 1. Without a target the action only runs its clock.

#include "engine/actions/PropertyAction.h"

namespace engine::actions {

class AlphaAction : public PropertyAction<float> {
    KR_CLASS(AlphaAction, InterpAction)

    AlphaAction(float duration, int curve, float alpha);
    ~AlphaAction() override;

    void start() override;
    void update(float dt) override;
};

class AlphaOffsetAction : public PropertyAction<float> {
    KR_CLASS(AlphaOffsetAction, InterpAction)

    AlphaOffsetAction(float duration, int curve, float offset);
    ~AlphaOffsetAction() override;

    void start() override;
    void update(float dt) override;

    [[nodiscard]] float getOffset() const { return m_offset; }

private:
    float m_offset;
};

}  // namespace engine::actions
