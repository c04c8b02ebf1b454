#include "engine/actions/ZoomFactorAction.h"

#include "engine/Camera.h"

KR_CLASS_IMPL(engine::actions::ZoomFactorAction, engine::actions::InterpAction,
              "engine::actions::ZoomFactorAction")
KR_CLASS_IMPL(engine::actions::ZoomFactorOffsetAction, engine::actions::InterpAction,
              "engine::actions::ZoomFactorOffsetAction")

namespace engine::actions {

ZoomFactorAction::ZoomFactorAction(float duration, int curve, float zoom)
    : PropertyAction(duration, curve, zoom) {}

ZoomFactorAction::~ZoomFactorAction() = default;

void ZoomFactorAction::start() {
    InterpAction::start();
    if (const Camera* const camera = Camera::fast_cast(m_target)) {
        capture(camera->getZoomFactor());
    }
}

void ZoomFactorAction::update(float dt) {
    InterpAction::update(dt);
    if (Camera* const camera = Camera::fast_cast(m_target)) {
        camera->setZoomFactor(advance(camera->getZoomFactor()));
    }
}

ZoomFactorOffsetAction::ZoomFactorOffsetAction(float duration, int curve, float offset)
    : PropertyAction(duration, curve, 0.0F), m_offset(offset) {}

ZoomFactorOffsetAction::~ZoomFactorOffsetAction() = default;

void ZoomFactorOffsetAction::start() {
    InterpAction::start();
    if (const Camera* const camera = Camera::fast_cast(m_target)) {
        capture(camera->getZoomFactor());
        m_end = m_start + m_offset;
    }
}

void ZoomFactorOffsetAction::update(float dt) {
    InterpAction::update(dt);
    if (Camera* const camera = Camera::fast_cast(m_target)) {
        camera->setZoomFactor(advance(camera->getZoomFactor()));
    }
}

}  // namespace engine::actions
