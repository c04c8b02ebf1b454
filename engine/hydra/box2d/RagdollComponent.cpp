#include "engine/hydra/box2d/RagdollComponent.h"

#include "engine/hydra/box2d/Box2DComponentSystem.h"

KR_CLASS_IMPL(engine::hydra::box2d::RagdollComponent, engine::hydra::Component,
              "engine::hydra::box2d::RagdollComponent")

namespace engine::hydra::box2d {

RagdollComponent::RagdollComponent() = default;

RagdollComponent::~RagdollComponent() = default;

Box2DComponentSystem* RagdollComponent::getPhysicsSystem() const {
    return Box2DComponentSystem::fast_cast(getSystem());
}

void RagdollComponent::setRagdollActive(bool active) {
    if (active == m_active) {
        return;
    }
    Box2DComponentSystem* const system = getPhysicsSystem();
    if (system == nullptr) {
        return;
    }
    if (active) {
        system->addRagdoll(this);
    } else {
        system->removeRagdoll(this);
    }
    m_active = active;
}

void RagdollComponent::detached() {
    setRagdollActive(false);
    Component::detached();
}

}  // namespace engine::hydra::box2d
