#include "engine/hydra/Component.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/World.h"

KR_CLASS_IMPL(engine::hydra::Component, engine::class_base, "engine::hydra::Component")
// Unique, so that the base class itself is never added to an object.
KR_CLASS_METADATA(engine::hydra::Component,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::Component>(true))

namespace engine::hydra {

void Component::attached(const class_base* /*initialData*/) {}

void Component::detached() {}

void Component::process(float /*dt*/) {}

void Component::requestProcessing(float delaySeconds) {
    // The world is the system's own, which is all World::requestProcessing would check beyond this.
    if (!m_destroyed && m_system != nullptr) {
        if (World* const world = m_system->getWorld()) {
            world->requestChecked(this, delaySeconds);
        }
    }
}

World* Component::getWorld() const {
    return m_system == nullptr ? nullptr : m_system->getWorld();
}

void Component::destroy() {
    if (!m_destroyed && m_game_object != nullptr) {
        m_game_object->removeComponent(this);
    }
}

GameObjectHandle Component::getGameObject() const {
    return m_game_object == nullptr ? GameObjectHandle() : GameObjectHandle(m_game_object);
}

}  // namespace engine::hydra
