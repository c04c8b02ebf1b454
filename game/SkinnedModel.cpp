/*
 * Spawns a child object, turns it, gives it skeleton and render components and passes it to a
 * script, all in one call that keeps no state of its own. Calling it again on the same owner adds
 * another child.
 */
#include "game/SkinnedModel.h"

#include "engine/core/URI.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureOptions.h"
#include "engine/scene/ScriptHook.h"
#include "krlb/Stack.h"

namespace game {

bool SkinnedModel::build(engine::hydra::GameObject* owner, const krlb::Ref& script) const {
    if (owner == nullptr || owner->isDestroyed()) {
        return false;
    }
    const engine::hydra::GameObjectHandle model = owner->spawn();
    engine::hydra::GameObject* const child = model.get();
    // Without a live child there is nothing to hand over, so the script is not called and the
    // caller gets false.
    if (child == nullptr) {
        return false;
    }
    child->ensureTransform()->setEulerOrientation({0.0F, yaw, 0.0F});
    const std::shared_ptr<engine::SkeletonResource> resource =
        engine::Resources::instance().get<engine::SkeletonResource>(engine::URI(skeleton), nullptr,
                                                                    engine::LoadFlags::kBoth);
    auto* const skeletonComponent = child->addComponent<engine::hydra::SkeletonComponent>(resource.get());
    auto* const render = child->addComponent<engine::hydra::SkeletonRenderComponent>();
    if (render != nullptr) {
        const engine::TextureOptions options;
        if (scale_first) {
            render->setScale({scale, scale, scale});
            render->setTexture(engine::URI(texture), options);
        } else {
            render->setTexture(engine::URI(texture), options);
            render->setScale({scale, scale, scale});
        }
    }
    // The script is told even if either component is null. True therefore means that the child was
    // spawned and the hook called, not that the model is complete.
    engine::callScriptFunction(script, "assignRenderObjectAndSkeleton", model, skeletonComponent);
    return true;
}

}  // namespace game
