#pragma once
// The part of a game object's particle effect that runs every frame: it keeps the object's world
// transform of the last two captures and the emitter's air of the last two, and while it has an
// emitter it sits in its system's list, which advances it. Made by PyroEmitterRenderComponent.

#include <memory>

#include "engine/hydra/Component.h"
#include "engine/hydra/Transform.h"
#include "engine/math/Vector3.h"

namespace engine::pyro {
class PyroEmitter;
}

namespace engine::hydra::pyro {

class PyroComponentSystem;

class PyroEmitterUpdateComponent : public Component {
    KR_CLASS(PyroEmitterUpdateComponent, Component)

    PyroEmitterUpdateComponent();
    ~PyroEmitterUpdateComponent() override;

    // Leaves the system's list.
    void detached() override;

    // Leaves the list, and joins it at the end again with a new emitter; the air history restarts
    // from the emitter's air, the transform history goes on.
    void setEmitter(std::shared_ptr<engine::pyro::PyroEmitter> emitter);
    [[nodiscard]] const std::shared_ptr<engine::pyro::PyroEmitter>& getEmitter() const { return m_emitter; }
    // The render component's scale: the inverse is 0 on an axis whose scale is 0.
    void setScale(const Vector3<float>& scale);
    [[nodiscard]] const Vector3<float>& getScale() const { return m_scale; }
    [[nodiscard]] const Vector3<float>& getInverseScale() const { return m_inverse_scale; }
    void setPaused(bool paused) { m_paused = paused; }
    [[nodiscard]] bool isPaused() const { return m_paused; }

private:
    friend class PyroComponentSystem;

    [[nodiscard]] PyroComponentSystem* pyroSystem() const;

    Transform m_previous;
    Transform m_current;
    bool m_first = true;
    std::shared_ptr<engine::pyro::PyroEmitter> m_emitter;
    Vector3<float> m_scale{1.0F, 1.0F, 1.0F};
    Vector3<float> m_inverse_scale{1.0F, 1.0F, 1.0F};
    Vector3<float> m_previous_air;
    Vector3<float> m_current_air;
    bool m_paused = false;
    PyroEmitterUpdateComponent* m_list_previous = nullptr;
    PyroEmitterUpdateComponent* m_list_next = nullptr;
    bool m_linked = false;
};

}  // namespace engine::hydra::pyro
