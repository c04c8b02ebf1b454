#include "engine/hydra/ScriptReference.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentHandle.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/Task.h"
#include "engine/hydra/World.h"
#include "engine/hydra/WorldGlobal.h"
#include "engine/hydra/WorldRegistry.h"
#include "krlb/ObjectHolder.h"
#include "krlb/Stack.h"

namespace engine::hydra {

namespace {

class ComponentReference final : public ScriptReference {
public:
    explicit ComponentReference(const Component* component) : m_handle(component), m_component(component) {}

private:
    [[nodiscard]] bool alive() const override { return m_handle.get() == m_component; }

    ComponentHandle m_handle;
    const Component* m_component;
};

class SystemReference final : public ScriptReference {
public:
    SystemReference(std::uint32_t world, const ComponentSystem* system) : m_world(world), m_system(system) {}

private:
    [[nodiscard]] bool alive() const override {
        const World* const world = WorldRegistry::find(m_world);
        if (world == nullptr) {
            return false;
        }
        const auto& systems = world->getComponentSystems();
        return std::any_of(systems.begin(), systems.end(),
                           [this](const std::unique_ptr<ComponentSystem>& s) { return s.get() == m_system; });
    }

    std::uint32_t m_world;
    const ComponentSystem* m_system;
};

// A world's globals live until the world's destructor, which takes the world out of the registry
// first.
class GlobalReference final : public ScriptReference {
public:
    explicit GlobalReference(std::uint32_t world) : m_world(world) {}

private:
    [[nodiscard]] bool alive() const override { return WorldRegistry::find(m_world) != nullptr; }

    std::uint32_t m_world;
};

class WorldReference final : public ScriptReference {
public:
    explicit WorldReference(const World* world) : m_world(world->getRegistryId()) {}

private:
    [[nodiscard]] bool alive() const override { return WorldRegistry::find(m_world) != nullptr; }
    void deleteObject() override { delete WorldRegistry::find(m_world); }

    std::uint32_t m_world;
};

class TaskReference final : public ScriptReference {
public:
    explicit TaskReference(Task* task) : m_alive(task->lifeFlag()), m_task(task) {}

private:
    [[nodiscard]] bool alive() const override { return *m_alive; }
    void deleteObject() override { delete m_task; }

    std::shared_ptr<bool> m_alive;
    Task* m_task;
};

}  // namespace

template <class T>
void ScriptReference::push(lua_State* L, T* object, ScriptReference* reference, bool owned) {
    void* address = nullptr;
    krlb::detail::ClassRecord* const record = krlb::detail::shownClassOf(L, object, address);
    reference->m_address = address;
    krlb::detail::pushObject(L, reference, record, &ScriptReference::resolve, &ScriptReference::destroy,
                             owned, false, krlb::detail::kPlainKind);
}

void* ScriptReference::resolve(void* holder) {
    const auto* const reference = static_cast<const ScriptReference*>(holder);
    return reference->alive() ? reference->m_address : nullptr;
}

void ScriptReference::destroy(krlb::detail::ObjectHolder* holder) {
    auto* const reference = static_cast<ScriptReference*>(holder->holder);
    if ((holder->flags() & krlb::detail::kOwned) != 0 && reference->alive()) {
        reference->deleteObject();
    }
    delete reference;
}

void ScriptReference::pushComponent(lua_State* L, Component* component) {
    if (component == nullptr) {
        lua_pushnil(L);
        return;
    }
    push(L, component, new ComponentReference(component), false);
}

void ScriptReference::pushSystem(lua_State* L, ComponentSystem* system) {
    const World* const world = system != nullptr ? system->getWorld() : nullptr;
    if (world == nullptr) {
        lua_pushnil(L);
        return;
    }
    push(L, system, new SystemReference(world->getRegistryId(), system), false);
}

void ScriptReference::pushWorld(lua_State* L, World* world, bool owned) {
    if (world == nullptr) {
        lua_pushnil(L);
        return;
    }
    push(L, world, new WorldReference(world), owned);
}

void ScriptReference::pushGlobal(lua_State* L, WorldGlobal* global, const World& world) {
    if (global == nullptr) {
        lua_pushnil(L);
        return;
    }
    push(L, global, new GlobalReference(world.getRegistryId()), false);
}

void ScriptReference::pushTask(lua_State* L, Task* task, bool owned) {
    if (task == nullptr) {
        lua_pushnil(L);
        return;
    }
    push(L, task, new TaskReference(task), owned);
}

}  // namespace engine::hydra
