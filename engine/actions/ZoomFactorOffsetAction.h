#pragma once
// Tweens the zoom factor of a target camera by an offset from where it starts. A target that is not
// a camera is left alone while the clock runs as usual.

#include "engine/actions/PropertyOffsetAction.h"
#include "engine/actions/ZoomFactorAction.h"

namespace engine::actions {

class ZoomFactorOffsetAction : public PropertyOffsetAction<ZoomFactorProperty> {
    KR_CLASS(ZoomFactorOffsetAction, InterpAction)

    ZoomFactorOffsetAction(float duration, int curve, float offset);
    ~ZoomFactorOffsetAction() override;
};

}  // namespace engine::actions
