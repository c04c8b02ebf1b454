#include "game/NativeIntroNinjaComponent.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"

KR_CLASS_IMPL(game::NativeIntroNinjaComponent, engine::hydra::LuaBehavior, "game::NativeIntroNinjaComponent")
KR_CLASS_METADATA(game::NativeIntroNinjaComponent,
                  engine::hydra::ClassMetadata::forComponent<game::NativeIntroNinjaComponent>(true))

namespace game {

engine::hydra::TransformComponent* NativeIntroNinjaComponent::getTransform() const {
    const engine::hydra::GameObject* const object = getGameObjectPointer();
    return object != nullptr && object->getTransformComponent() == m_transform ? m_transform : nullptr;
}

void NativeIntroNinjaComponent::attached(const engine::class_base* initialData) {
    if (engine::hydra::GameObject* const object = getGameObjectPointer()) {
        m_transform = object->ensureTransform();
    }
    LuaBehavior::attached(initialData);
}

}  // namespace game
