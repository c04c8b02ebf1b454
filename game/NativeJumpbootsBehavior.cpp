#include "game/NativeJumpbootsBehavior.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "game/SkinnedModel.h"

KR_CLASS_IMPL(game::NativeJumpbootsBehavior, engine::hydra::LuaBehavior, "game::NativeJumpbootsBehavior")
KR_CLASS_METADATA(game::NativeJumpbootsBehavior,
                  engine::hydra::ClassMetadata::forComponent<game::NativeJumpbootsBehavior>(true))

namespace game {

engine::hydra::TransformComponent* NativeJumpbootsBehavior::getTransform() const {
    const engine::hydra::GameObject* const object = getGameObjectPointer();
    return object != nullptr && object->getTransformComponent() == m_transform ? m_transform : nullptr;
}

void NativeJumpbootsBehavior::attached(const engine::class_base* initialData) {
    if (engine::hydra::GameObject* const object = getGameObjectPointer()) {
        m_transform = object->ensureTransform();
    }
    LuaBehavior::attached(initialData);
}

void NativeJumpbootsBehavior::process(float /*dt*/) {}

void NativeJumpbootsBehavior::construct(const std::string& textureA, const std::string& textureB,
                                        const std::string& skeleton, float yaw, float scale, bool flag) {
    const SkinnedModel model{flag ? textureB : textureA, skeleton, yaw, scale, false};
    (void)model.build(getGameObjectPointer(), getLua());
}

}  // namespace game
