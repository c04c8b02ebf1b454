#pragma once
// The particle effects of a world. It makes the update components, and every frame (variable phase
// 209, after the fixed steps and before the render components are captured) moves each emitter to
// its object's interpolated place and advances it; emitters that report finished are queued, and the
// next fixed step (phase 55) sends their objects PyroEmitterCompleteMessage and destroys them, unless
// the object's particle component was replaced or removed meanwhile. Transforms and air are captured
// once per frame in which a fixed step ran (phase 1 marks it, variable phase 255 clears it).
//
// Attached to a world with a render component system, it adds the sub-system that draws the
// particle components; without one, particle components cannot be made.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/hydra/ComponentHandle.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/GameObjectHandle.h"

namespace engine::pyro {
class PyroEmitter;
}

namespace engine::hydra::pyro {

class PyroEmitterUpdateComponent;
class PyroRenderComponentSubSystem;

class PyroComponentSystem : public ComponentSystem {
    KR_CLASS(PyroComponentSystem, ComponentSystem)

    static constexpr std::uint32_t kSteppedPhase = 1;
    static constexpr std::uint32_t kDeliverPhase = 55;
    static constexpr std::uint32_t kAdvancePhase = 209;
    static constexpr std::uint32_t kEndOfFramePhase = 255;
    static constexpr std::uint32_t kPriority = 100;

    PyroComponentSystem();
    ~PyroComponentSystem() override;

    void getUpdatePhases(std::vector<UpdatePhase>& out) override;
    void getComponentTypes(std::vector<const casting::class_info*>& out) override;
    void attach(const MempoolPtr* pool) override;
    void update(std::uint32_t phase, float dt) override;
    void variableUpdate(std::uint32_t phase, float dt, float alpha) override;
    Component* createComponent(const casting::class_info& cls) override;
    void destroyComponent(Component* component) override;

    void advanceEmitters(float dt, float alpha);
    void deliverCompletions();

    // Null without a render component system in the world.
    [[nodiscard]] PyroRenderComponentSubSystem* getRenderSubSystem() const { return m_sub_system; }
    // The update components that have an emitter.
    [[nodiscard]] std::int32_t getCount() const { return m_count; }
    [[nodiscard]] std::size_t getPendingCompletions() const { return m_completions.size(); }

private:
    friend class PyroEmitterUpdateComponent;

    struct Completion {
        GameObjectHandle object;
        std::shared_ptr<engine::pyro::PyroEmitter> emitter;
        ComponentHandle render_component;
    };

    void link(PyroEmitterUpdateComponent& component);
    void unlink(PyroEmitterUpdateComponent& component);

    const MempoolPtr* m_pool = nullptr;
    PyroRenderComponentSubSystem* m_sub_system = nullptr;
    std::int32_t m_count = 0;
    PyroEmitterUpdateComponent* m_head = nullptr;
    PyroEmitterUpdateComponent* m_tail = nullptr;
    std::vector<Completion> m_completions;
    std::vector<Completion> m_delivering;
    bool m_stepped = false;
};

}  // namespace engine::hydra::pyro
