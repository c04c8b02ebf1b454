/*
 * Supplies the empty defaults of a system's optional hooks, so a derived system overrides just
 * those it needs. The two that return bool answer false: a message counts as not consumed, and the
 * world asks the next system for camera renderables.
 */
#include "engine/hydra/ComponentSystem.h"

#include "engine/hydra/ClassMetadata.h"

KR_CLASS_IMPL(engine::hydra::ComponentSystem, engine::class_base, "engine::hydra::ComponentSystem")
KR_CLASS_METADATA(engine::hydra::ComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::ComponentSystem>())

namespace engine::hydra {

void ComponentSystem::attach(const MempoolPtr* /*pool*/) {}

void ComponentSystem::detach() {}

void ComponentSystem::update(std::uint32_t /*phase*/, float /*dt*/) {}

void ComponentSystem::variableUpdate(std::uint32_t /*phase*/, float /*dt*/, float /*alpha*/) {}

bool ComponentSystem::receiveMessage(Message* /*message*/) {
    return false;
}

bool ComponentSystem::collectCameraRenderables(std::vector<renderer::Renderable*>& /*list*/) {
    return false;
}

}  // namespace engine::hydra
