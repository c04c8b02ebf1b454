#include "engine/hydra/GatherProperties.h"

#include <memory>

#include "engine/hydra/CategoryFeature.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/GameObject_GatherPropertiesMessage.h"

namespace engine::hydra {

Property* getPropertyCategory(const GameObject_GatherPropertiesMessage& message, const Component& component) {
    Property* const root = message.getProperties();
    if (root == nullptr) {
        return nullptr;
    }
    for (const std::unique_ptr<Property>& child : root->getChildren()) {
        if (child->getOwner() == &component) {
            return child.get();
        }
    }
    Property& category = root->addChild(component.classInfo().m_name);
    category.addFeature(std::make_unique<CategoryFeature>());
    category.setOwner(&component);
    return &category;
}

}  // namespace engine::hydra
