#include "game/NativeEnemyBehavior.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "game/SkinnedModel.h"

KR_CLASS_IMPL(game::NativeEnemyBehavior, engine::hydra::LuaBehavior, "game::NativeEnemyBehavior")
KR_CLASS_METADATA(game::NativeEnemyBehavior,
                  engine::hydra::ClassMetadata::forComponent<game::NativeEnemyBehavior>(true))

namespace game {

engine::hydra::TransformComponent* NativeEnemyBehavior::getTransform() const {
    const engine::hydra::GameObject* const object = getGameObjectPointer();
    return object != nullptr && object->getTransformComponent() == m_transform ? m_transform : nullptr;
}

void NativeEnemyBehavior::attached(const engine::class_base* initialData) {
    if (engine::hydra::GameObject* const object = getGameObjectPointer()) {
        m_transform = object->ensureTransform();
    }
    LuaBehavior::attached(initialData);
}

void NativeEnemyBehavior::process(float /*dt*/) {}

void NativeEnemyBehavior::construct(const std::string& textureA, const std::string& /*textureB*/,
                                    const std::string& skeleton, float yaw, float scale, bool /*flag*/) {
    const SkinnedModel model{textureA, skeleton, yaw, scale, true};
    (void)model.build(getGameObjectPointer(), getLua());
}

}  // namespace game
