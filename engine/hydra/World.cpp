#include "engine/hydra/World.h"

#include <algorithm>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/WorldRegistry.h"
#include "engine/memory/Mempool.h"

KR_CLASS_IMPL(engine::hydra::World, engine::Game, "engine::hydra::World")

namespace engine::hydra {

namespace {
constexpr std::size_t kExpectedComponentClasses = 100;
}

World::World() : m_pool(mempool_create(kPoolBytes, 1)), m_registry_id(WorldRegistry::add(this)) {
    if (m_pool == nullptr) {
        dbg::print("World::World - WARNING - no memory pool could be made; the world holds no objects");
    }
    m_class_to_system.reserve(kExpectedComponentClasses);
}

World::~World() {
    WorldRegistry::remove(m_registry_id);
    if (m_manager) {
        m_manager->clear();
    }
    std::set<Component*> pending;
    pending.swap(m_pending_destruction);
    for (Component* const component : pending) {
        component->getSystem()->destroyComponent(component);
    }
    m_dispatcher.setManager(nullptr);
    m_manager.reset();
    m_class_to_system.clear();
    m_fixed_phases.clear();
    m_variable_phases.clear();
    for (std::unique_ptr<ComponentSystem>& system : m_systems) {
        system->detach();
        system.reset();
    }
    m_systems.clear();
    if (m_pool != nullptr) {
        mempool_destroy(m_pool);
    }
}

void World::initialize() {
    Game::initialize();
    if (!m_manager) {
        m_manager = std::make_unique<GameObjectManager>(this, GameObject::staticClassInfo(), &m_pool);
        m_dispatcher.setManager(m_manager.get());
    }
}

void World::destroy() {
    if (m_manager) {
        m_manager->clear();
    }
    Game::destroy();
}

ComponentSystem* World::addComponentSystem(std::unique_ptr<ComponentSystem> system) {
    if (!system) {
        return nullptr;
    }
    ComponentSystem* const added = system.get();
    m_systems.push_back(std::move(system));

    std::vector<const casting::class_info*> classes;
    added->getComponentTypes(classes);
    for (const casting::class_info* const cls : classes) {
        addComponentSystemTypeMapping(added, *cls);
    }

    std::vector<UpdatePhase> phases;
    added->getUpdatePhases(phases);
    for (const UpdatePhase& phase : phases) {
        (phase.isFixed() ? m_fixed_phases : m_variable_phases)
            .push_back({added, phase.phase, phase.priority});
    }
    const auto byPhase = [](const PhaseEntry& a, const PhaseEntry& b) {
        return a.phase != b.phase ? a.phase < b.phase : a.priority < b.priority;
    };
    std::stable_sort(m_fixed_phases.begin(), m_fixed_phases.end(), byPhase);
    std::stable_sort(m_variable_phases.begin(), m_variable_phases.end(), byPhase);

    added->m_world = this;
    added->attach(&m_pool);
    return added;
}

ComponentSystem* World::getComponentSystem(const casting::class_info& cls) const {
    const auto found = std::find_if(m_systems.begin(), m_systems.end(),
                                    [&cls](const auto& system) { return system->classInfo().isA(cls); });
    return found == m_systems.end() ? nullptr : found->get();
}

void World::addComponentSystemTypeMapping(ComponentSystem* system, const casting::class_info& cls) {
    if (system != nullptr) {
        m_class_to_system[&cls] = system;
    }
}

Component* World::createComponent(const casting::class_info& cls, GameObject* owner) {
    const auto mapped = m_class_to_system.find(&cls);
    if (mapped == m_class_to_system.end()) {
        dbg::print("World::createComponent - WARNING - no component system of this world makes %s",
                   cls.m_name);
        return nullptr;
    }
    ComponentSystem* const system = mapped->second;
    Component* const component = system->createComponent(cls);
    if (component == nullptr) {
        return nullptr;
    }
    if (!component->classInfo().isA(cls)) {
        dbg::print("World::createComponent - WARNING - %s made a %s when asked for a %s",
                   system->classInfo().m_name, component->classInfo().m_name, cls.m_name);
        system->destroyComponent(component);
        return nullptr;
    }
    component->m_system = system;
    component->m_game_object = owner;
    component->m_id = m_component_ids.next();
    return component;
}

void World::destroyComponent(Component* component) {
    if (component == nullptr) {
        return;
    }
    m_pending_destruction.insert(component);
    component->m_destroyed = true;
}

void World::flushDestroyed() {
    // A component's destructor may remove further components; those are freed in the same flush.
    while (!m_pending_destruction.empty()) {
        std::set<Component*> pending;
        pending.swap(m_pending_destruction);
        for (Component* const component : pending) {
            if (GameObject* const object = component->m_game_object) {
                object->unlinkComponent(component);
            }
            component->m_system->destroyComponent(component);
        }
    }
    if (m_manager) {
        m_manager->flushDestroyed();
    }
}

GameObjectHandle World::createGameObject() {
    return m_manager ? m_manager->create() : GameObjectHandle();
}

GameObjectHandle World::findGameObjectByLabel(const std::string& label) const {
    return m_manager ? m_manager->findByLabel(label) : GameObjectHandle();
}

void World::findAllGameObjectsByLabelRegex(const std::string& pattern,
                                           std::vector<GameObjectHandle>& out) const {
    out.clear();
    if (m_manager && !pattern.empty()) {
        m_manager->findAllByLabelRegex(pattern, out);
    }
}

GameObjectHandle World::findGameObjectById(std::int32_t serial) const {
    return m_manager ? m_manager->findById(serial) : GameObjectHandle();
}

void World::broadcastMessageToAllGameObjects(Message* message, std::int32_t mode) {
    if (!m_manager) {
        return;
    }
    // Straight over the slots, so that a handler may broadcast again.
    for (std::int32_t slot = 0; slot <= m_manager->getHighestUsedSlot(); ++slot) {
        GameObject* const object = m_manager->atSlot(slot);
        if (object != nullptr && object->getOwnerPointer() == nullptr && !object->isDestroyed()) {
            object->sendMessage(message, mode);
        }
    }
}

}  // namespace engine::hydra
