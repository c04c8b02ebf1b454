#include "engine/hydra/SpriteRenderComponent.h"

#include <vector>

#include "engine/core/URI.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/TextureAnimationBehavior.h"
#include "engine/resources/Material.h"
#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::hydra::SpriteRenderComponent, engine::hydra::MeshRenderComponent,
              "engine::hydra::SpriteRenderComponent")
KR_CLASS_METADATA(engine::hydra::SpriteRenderComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::SpriteRenderComponent>(true))

namespace engine::hydra {

namespace {

bool animates(const std::shared_ptr<TextureResource>& texture) {
    return texture && texture->getTextureAnimation() != nullptr;
}

}  // namespace

void SpriteRenderComponent::attached(const class_base* initialData) {
    MeshRenderComponent::attached(initialData);
    static const URI sprite("builtin", "sprite");
    static const URI white("builtin", "white");
    setMesh(sprite);
    setMaterial(Material::builtinURI(Material::DefaultTransparent));
    setTexture(white, TextureOptions{});
}

void SpriteRenderComponent::textureChanged(int /*unit*/, const std::shared_ptr<TextureResource>& texture,
                                           const std::shared_ptr<TextureResource>& previous) {
    GameObject* const object = getGameObjectPointer();
    if (object == nullptr || object->isDestroyed()) {
        return;
    }
    if (animates(previous)) {
        std::vector<Component*> players;
        object->getAllComponents(players, TextureAnimationBehavior::staticClassInfo());
        for (Component* const player : players) {
            auto* const behavior = static_cast<TextureAnimationBehavior*>(player);
            if (!behavior->isDestroyed() && behavior->getTexture() == previous) {
                object->removeComponent(behavior);
                break;
            }
        }
    }
    if (animates(texture)) {
        if (auto* const behavior = object->addComponent<TextureAnimationBehavior>()) {
            behavior->setTexture(texture);
        }
    }
}

}  // namespace engine::hydra
