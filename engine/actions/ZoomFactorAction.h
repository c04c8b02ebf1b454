#pragma once
// Tweens the zoom factor of a target camera to a given value (ZoomFactorAction) or by an offset
// from where it starts (ZoomFactorOffsetAction). A target that is not a camera is left alone while
// the clock runs as usual.

#include "engine/actions/PropertyAction.h"
#include "engine/scene/Camera.h"

namespace engine::actions {

using ZoomFactorProperty = MemberProperty<Camera, &Camera::getZoomFactor, &Camera::setZoomFactor>;

class ZoomFactorAction : public PropertyAction<ZoomFactorProperty> {
    KR_CLASS(ZoomFactorAction, InterpAction)

    ZoomFactorAction(float duration, int curve, float zoom);
    ~ZoomFactorAction() override;
};

class ZoomFactorOffsetAction : public PropertyOffsetAction<ZoomFactorProperty> {
    KR_CLASS(ZoomFactorOffsetAction, InterpAction)

    ZoomFactorOffsetAction(float duration, int curve, float offset);
    ~ZoomFactorOffsetAction() override;
};

}  // namespace engine::actions
