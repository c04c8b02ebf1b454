#include "engine/actions/WorldSizeAction.h"

#include "engine/Camera.h"

KR_CLASS_IMPL(engine::actions::WorldSizeAction, engine::actions::InterpAction,
              "engine::actions::WorldSizeAction")

namespace engine::actions {

WorldSizeAction::WorldSizeAction(float duration, int curve, const Vector2<float>& size)
    : PropertyAction(duration, curve, size) {}

WorldSizeAction::~WorldSizeAction() = default;

void WorldSizeAction::start() {
    InterpAction::start();
    if (const Camera* const camera = Camera::fast_cast(m_target)) {
        capture(camera->getWorldSize());
    }
}

void WorldSizeAction::update(float dt) {
    InterpAction::update(dt);
    if (Camera* const camera = Camera::fast_cast(m_target)) {
        camera->setWorldSize(advance(camera->getWorldSize()));
    }
}

}  // namespace engine::actions
