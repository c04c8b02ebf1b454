#pragma once
// The base of the systems that make, own, update and free the components of one or more component
// classes inside one world. The world maps each class a system reports to it, runs the system's
// phases and offers it the world-level messages.

#include <cstdint>
#include <vector>

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"
#include "engine/hydra/UpdatePhase.h"
#include "engine/memory/MempoolPtr.h"

namespace engine::renderer {
class Renderable;
}

namespace engine::hydra {

class Component;
class Message;
class World;

// Scripts hold systems: a value kept past its world reads as destroyed from the moment the world's
// destruction begins.
class ComponentSystem : public class_base, public LifeTracked {
    KR_CLASS(ComponentSystem, class_base)

    ComponentSystem() = default;
    ComponentSystem(const ComponentSystem&) = delete;
    ComponentSystem& operator=(const ComponentSystem&) = delete;
    ~ComponentSystem() override = default;

    virtual void getUpdatePhases(std::vector<UpdatePhase>& out) = 0;
    // Every component class the system makes.
    virtual void getComponentTypes(std::vector<const casting::class_info*>& out) = 0;
    // Once the system belongs to its world; `pool` is the address of the world's pool, which outlives
    // the system.
    virtual void attach(const MempoolPtr* pool);
    // From the world's destructor, before the system is deleted.
    virtual void detach();
    // Once per fixed step for each fixed phase of the system.
    virtual void update(std::uint32_t phase, float dt);
    // Once per frame for each variable phase of the system.
    virtual void variableUpdate(std::uint32_t phase, float dt, float alpha);
    // A constructed component of exactly `cls`, or null.
    virtual Component* createComponent(const casting::class_info& cls) = 0;
    // Runs the component's destructor and frees its memory.
    virtual void destroyComponent(Component* component) = 0;
    // A world-level message; true when the system consumed it.
    virtual bool receiveMessage(Message* message);
    // The system that draws the world's cameras appends their renderables and answers true; the
    // world asks its systems in order of addition and stops at the first that does.
    virtual bool collectCameraRenderables(std::vector<renderer::Renderable*>& list);

    [[nodiscard]] World* getWorld() const { return m_world; }

private:
    friend class World;
    World* m_world = nullptr;
};

}  // namespace engine::hydra
