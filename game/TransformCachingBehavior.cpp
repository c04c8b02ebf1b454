/*
 * Caches the object's transform on attach and hands it out only while the object still reports
 * that same component.
 */
#include "game/TransformCachingBehavior.h"

#include "engine/hydra/GameObject.h"

namespace game {

engine::hydra::TransformComponent* TransformCachingBehavior::getTransform() const {
    const engine::hydra::GameObject* const object = getGameObjectPointer();
    // The cached pointer is compared, not dereferenced, so a removed transform gives null here.
    return object != nullptr && object->getTransformComponent() == m_transform ? m_transform : nullptr;
}

void TransformCachingBehavior::attached(const engine::class_base* initialData) {
    if (engine::hydra::GameObject* const object = getGameObjectPointer()) {
        m_transform = object->ensureTransform();
    }
    LuaBehavior::attached(initialData);
}

}  // namespace game
