#pragma once
// Tweens the zoom factor of a target camera to a given value (ZoomFactorAction) or by an offset
// from where it starts (ZoomFactorOffsetAction). A target that is not a camera is left alone while
// the clock runs as usual.

#include "engine/actions/PropertyAction.h"

namespace engine::actions {

class ZoomFactorAction : public PropertyAction<float> {
    KR_CLASS(ZoomFactorAction, InterpAction)

    ZoomFactorAction(float duration, int curve, float zoom);
    ~ZoomFactorAction() override;

    void start() override;
    void update(float dt) override;
};

class ZoomFactorOffsetAction : public PropertyAction<float> {
    KR_CLASS(ZoomFactorOffsetAction, InterpAction)

    ZoomFactorOffsetAction(float duration, int curve, float offset);
    ~ZoomFactorOffsetAction() override;

    void start() override;
    void update(float dt) override;

    [[nodiscard]] float getOffset() const { return m_offset; }

private:
    float m_offset;
};

}  // namespace engine::actions
