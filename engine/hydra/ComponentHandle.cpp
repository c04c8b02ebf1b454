/*
 * Stores a component as its object's handle and its id, and looks it up again on each get, so no
 * pointer is kept that a flush could leave dangling.
 */
#include "engine/hydra/ComponentHandle.h"

#include "engine/hydra/Component.h"
#include "engine/hydra/GameObject.h"

namespace engine::hydra {

ComponentHandle::ComponentHandle(const Component* component) {
    if (component != nullptr) {
        m_object = component->getGameObject();
        m_id = component->id();
    }
}

Component* ComponentHandle::get() const {
    const GameObject* const object = m_object.get();
    if (object == nullptr || object->isDestroyed()) {
        return nullptr;
    }
    return object->findComponentById(m_id);
}

}  // namespace engine::hydra
