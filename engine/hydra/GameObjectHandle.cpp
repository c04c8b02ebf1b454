/*
 * Builds handles from an object's registry id, serial and slot, and turns them back into pointers
 * by going from registry to world to manager to slot, ending in null where a link is missing.
 */
#include "engine/hydra/GameObjectHandle.h"

#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/World.h"
#include "engine/hydra/WorldRegistry.h"

namespace engine::hydra {

GameObjectHandle::GameObjectHandle(const GameObject* object) {
    const World* const world = object == nullptr ? nullptr : object->getWorld();
    if (world != nullptr) {
        m_world = world->getRegistryId();
        m_serial = object->getSerial();
        m_slot = object->getSlot();
    }
}

World* GameObjectHandle::getWorld() const {
    return WorldRegistry::find(m_world);
}

GameObject* GameObjectHandle::getUnchecked() const {
    const World* const world = WorldRegistry::find(m_world);
    const GameObjectManager* const manager = world == nullptr ? nullptr : world->getGameObjectManager();
    return manager == nullptr ? nullptr : manager->atSlot(m_slot);
}

GameObject* GameObjectHandle::get() const {
    GameObject* const object = getUnchecked();
    // Slots are reused, so the serial decides: a handle with serial 7 reads null once its slot
    // holds serial 9.
    return object != nullptr && object->getSerial() == m_serial ? object : nullptr;
}

}  // namespace engine::hydra
