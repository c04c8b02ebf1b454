#pragma once
// Tweens the zoom factor of a target camera to a given value. A target that is not a camera is left
// alone while the clock runs as usual.

#include "engine/actions/PropertyAction.h"
#include "engine/scene/Camera.h"

namespace engine::actions {

using ZoomFactorProperty = MemberProperty<Camera, &Camera::getZoomFactor, &Camera::setZoomFactor>;

class ZoomFactorAction : public PropertyAction<ZoomFactorProperty> {
    KR_CLASS(ZoomFactorAction, InterpAction)

    ZoomFactorAction(float duration, int curve, float zoom);
    ~ZoomFactorAction() override;
};

}  // namespace engine::actions
