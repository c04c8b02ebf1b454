/*
 * Ties an update component's place in its system's list to having an emitter. setEmitter links it,
 * while detached and the destructor unlink it; m_linked lets whichever comes second do nothing.
 * The system reads and writes the captures directly as a friend.
 */
#include "engine/hydra/pyro/PyroEmitterUpdateComponent.h"

#include <utility>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/pyro/PyroComponentSystem.h"
#include "engine/pyro/PyroEmitter.h"

KR_CLASS_IMPL(engine::hydra::pyro::PyroEmitterUpdateComponent, engine::hydra::Component,
              "engine::hydra::pyro::PyroEmitterUpdateComponent")
KR_CLASS_METADATA(
    engine::hydra::pyro::PyroEmitterUpdateComponent,
    engine::hydra::ClassMetadata::forComponent<engine::hydra::pyro::PyroEmitterUpdateComponent>(true))

namespace engine::hydra::pyro {

PyroEmitterUpdateComponent::PyroEmitterUpdateComponent() = default;

PyroEmitterUpdateComponent::~PyroEmitterUpdateComponent() {
    if (PyroComponentSystem* const system = pyroSystem(); system != nullptr && m_linked) {
        system->unlink(*this);
    }
}

PyroComponentSystem* PyroEmitterUpdateComponent::pyroSystem() const {
    return PyroComponentSystem::fast_cast(getSystem());
}

void PyroEmitterUpdateComponent::detached() {
    if (PyroComponentSystem* const system = pyroSystem(); system != nullptr && m_linked) {
        system->unlink(*this);
    }
    Component::detached();
}

void PyroEmitterUpdateComponent::setEmitter(std::shared_ptr<engine::pyro::PyroEmitter> emitter) {
    PyroComponentSystem* const system = pyroSystem();
    if (system != nullptr && m_linked) {
        system->unlink(*this);
    }
    m_previous_air = {};
    m_current_air = {};
    m_emitter = std::move(emitter);
    if (m_emitter) {
        // A destroyed component still stores the emitter but stays out of the list, so it is not
        // advanced.
        if (system != nullptr && !isDestroyed()) {
            system->link(*this);
        }
        // Both values start equal, so blending does not pull in the former emitter's air.
        m_previous_air = m_emitter->getAirVector();
        m_current_air = m_previous_air;
    }
}

void PyroEmitterUpdateComponent::setScale(const Vector3<float>& scale) {
    m_scale = scale;
    // A scale of 0.004 gives 250; the 0 for a zero scale keeps infinities out of positions and
    // orientations.
    m_inverse_scale = {scale.x == 0.0F ? 0.0F : 1.0F / scale.x, scale.y == 0.0F ? 0.0F : 1.0F / scale.y,
                       scale.z == 0.0F ? 0.0F : 1.0F / scale.z};
}

}  // namespace engine::hydra::pyro
