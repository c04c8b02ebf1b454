#pragma once
// The system that makes the components which need no system of their own: any component class
// registered with it, placed in the world's memory pool through the class's ClassMetadata. It has no
// update phases. Every world has one (World::created).

#include <cstdint>
#include <map>
#include <vector>

#include "engine/hydra/ComponentSystem.h"

namespace engine::hydra {

class DefaultComponentSystem : public ComponentSystem {
    KR_CLASS(DefaultComponentSystem, ComponentSystem)

    DefaultComponentSystem() = default;
    ~DefaultComponentSystem() override = default;

    void getUpdatePhases(std::vector<UpdatePhase>& out) override;
    // The registered classes, in the order of the registry.
    void getComponentTypes(std::vector<const casting::class_info*>& out) override;
    void attach(const MempoolPtr* pool) override;
    // Null, with a diagnostic, for a class that is not registered and when the pool has no room.
    Component* createComponent(const casting::class_info& cls) override;
    void destroyComponent(Component* component) override;

    // Registers a component class, placed with `alignment` bytes (0: the pool's own alignment), and
    // maps it to this system in its world. Nothing for a class registered already (the first
    // alignment stays); a class that cannot be placed (abstract, or no component) is refused with a
    // diagnostic. A system not yet in a world is mapped when it is added to one.
    void addComponentType(const casting::class_info& cls, std::uint32_t alignment = 0);
    template <class T>
    void addComponentType(std::uint32_t alignment = 0) {
        addComponentType(T::staticClassInfo(), alignment);
    }

    [[nodiscard]] bool isRegistered(const casting::class_info& cls) const { return m_classes.contains(&cls); }
    // Live components it has made.
    [[nodiscard]] std::int32_t getComponentCount() const { return m_component_count; }

private:
    const MempoolPtr* m_pool = nullptr;
    std::int32_t m_component_count = 0;
    std::map<const casting::class_info*, std::uint32_t> m_classes;
};

}  // namespace engine::hydra
