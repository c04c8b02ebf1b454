#include "engine/hydra/BasicWorld.h"

#include "engine/hydra/CameraComponent.h"
#include "engine/hydra/GameObject.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/input/InputEventSet.h"

KR_CLASS_IMPL(engine::hydra::BasicWorld, engine::hydra::World, "engine::hydra::BasicWorld")

namespace engine::hydra {

BasicWorld::BasicWorld() = default;
BasicWorld::~BasicWorld() = default;

std::unique_ptr<RootWindow> BasicWorld::makeRootWindow() {
    return std::make_unique<RootWindow>();
}

void BasicWorld::created() {
    m_root_window = ActorLink(spawnWithDefaults(this, makeRootWindow()));
    World::created();
}

CameraComponent* BasicWorld::getSceneCamera() const {
    const GameObject* const object = m_scene_camera.get();
    return object != nullptr ? object->getComponent<CameraComponent>() : nullptr;
}

RootWindow* BasicWorld::getWindow() const {
    return static_cast<RootWindow*>(m_root_window.get());
}

void BasicWorld::onInputEvents(input::InputEventSet& events, float dt) {
    if (isDestroyed()) {
        return;
    }
    RootWindow* const window = getWindow();
    if (window != nullptr && !window->isDestroyed()) {
        window->routeInput(events, dt * getDeltaTimeFactor());
    }
    Game::onInputEvents(events, dt);
}

}  // namespace engine::hydra
