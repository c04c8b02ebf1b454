#pragma once
// One entity world, a game in the engine's game tree: its memory pool, its component systems, its
// game objects (through a GameObjectManager, made by initialize) and its message dispatcher.
//
// Components and objects are destroyed in two stages. Removal marks a component destroyed and puts
// it in the pending set; flushDestroyed frees the pending components (unlinking those whose object is
// still alive) and then the destroyed objects, so components always go before the objects that held
// them.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/IdGenerator.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/MessageDispatcher.h"
#include "engine/scene/Game.h"

struct mempool;

namespace engine::hydra {

class Component;
class ComponentSystem;
class GameObjectManager;
class Message;

class World : public Game {
    KR_CLASS(World, Game)

    static constexpr std::size_t kPoolBytes = 512000;

    // One phase a system asked for, as the world runs it.
    struct PhaseEntry {
        ComponentSystem* system;
        std::uint32_t phase;
        std::uint32_t priority;
    };

    World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World() override;

    // Makes the game-object manager.
    void initialize() override;
    // Destroys every object in place; their components wait in the pending set for the destructor.
    void destroy() override;

    // Adopts the system: maps its component classes to it (a later system takes a class over), files
    // its phases, then attaches it. Returns it.
    ComponentSystem* addComponentSystem(std::unique_ptr<ComponentSystem> system);
    // The first system, in order of addition, that is-a `cls`.
    [[nodiscard]] ComponentSystem* getComponentSystem(const casting::class_info& cls) const;
    void addComponentSystemTypeMapping(ComponentSystem* system, const casting::class_info& cls);

    // A component of `cls` for `owner` from the system mapped to the class, with its system, object
    // and a fresh id set; null when no system makes the class.
    Component* createComponent(const casting::class_info& cls, GameObject* owner);
    // Marks the component destroyed and queues it for the next flush.
    void destroyComponent(Component* component);
    void flushDestroyed();

    // Empty before initialize and after destroy.
    GameObjectHandle createGameObject();
    [[nodiscard]] GameObjectHandle findGameObjectByLabel(const std::string& label) const;
    // Clears `out`; an empty pattern finds nothing.
    void findAllGameObjectsByLabelRegex(const std::string& pattern, std::vector<GameObjectHandle>& out) const;
    [[nodiscard]] GameObjectHandle findGameObjectById(std::int32_t serial) const;
    // Sends the message to every live root object, in slot order, with the given routing mode.
    void broadcastMessageToAllGameObjects(Message* message, std::int32_t mode);

    [[nodiscard]] GameObjectManager* getGameObjectManager() const { return m_manager.get(); }
    [[nodiscard]] MessageDispatcher& getDispatcher() { return m_dispatcher; }
    [[nodiscard]] mempool* getPool() const { return m_pool; }
    // What handles name the world by; 0 when the registry had no room.
    [[nodiscard]] std::uint32_t getRegistryId() const { return m_registry_id; }
    [[nodiscard]] const std::vector<std::unique_ptr<ComponentSystem>>& getComponentSystems() const {
        return m_systems;
    }
    // Sorted by phase, then priority; equal pairs in order of addition.
    [[nodiscard]] const std::vector<PhaseEntry>& getFixedPhases() const { return m_fixed_phases; }
    [[nodiscard]] const std::vector<PhaseEntry>& getVariablePhases() const { return m_variable_phases; }
    [[nodiscard]] std::size_t getPendingDestructionCount() const { return m_pending_destruction.size(); }

private:
    MessageDispatcher m_dispatcher;
    mempool* m_pool = nullptr;
    std::uint32_t m_registry_id = 0;
    std::vector<std::unique_ptr<ComponentSystem>> m_systems;
    std::unordered_map<const casting::class_info*, ComponentSystem*> m_class_to_system;
    std::vector<PhaseEntry> m_fixed_phases;
    std::vector<PhaseEntry> m_variable_phases;
    std::set<Component*> m_pending_destruction;
    IdGenerator m_component_ids;
    std::unique_ptr<GameObjectManager> m_manager;
};

}  // namespace engine::hydra
