/*
 * Drives an entity world: tick turns frame time into fixed steps and one variable pass, which walk
 * the phase lists that addComponentSystem fills. Processing requests enter m_processing under a
 * step number and come out in processDueComponents once that step is reached. destroyComponent
 * just marks and queues; the memory goes in flushDestroyed or in the destructor. Scripts and
 * handlers may add systems or destroy the world in the middle of a step, so the loop tests
 * isDestroyed between bands and the phase walks find their place again after a change. Objects can
 * be made once initialize has run.
 */
#include "engine/hydra/World.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/CameraComponentSystem.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/DynamicMessage.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectManager.h"
#include "engine/hydra/HeartbeatBehavior.h"
#include "engine/hydra/LuaBehavior.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/TaskComponentSystem.h"
#include "engine/hydra/TimerComponent.h"
#include "engine/hydra/TransformComponentSystem.h"
#include "engine/hydra/WorldGlobal.h"
#include "engine/hydra/WorldRegistry.h"
#include "engine/memory/Mempool.h"
#include "engine/renderer/RenderList.h"
#include "engine/scene/ScriptHook.h"

KR_CLASS_IMPL(engine::hydra::World, engine::Game, "engine::hydra::World")

namespace engine::hydra {

namespace {
// These sizes are first reservations, not limits; the containers grow past them.
constexpr std::size_t kExpectedComponentClasses = 100;
constexpr std::size_t kDueListCapacity = 64;
constexpr std::size_t kRenderEntriesCapacity = 128;
// Upper bound of the last band in both passes. A phase filed above it would not be run by any
// band.
constexpr std::uint32_t kLastPhase = 255;
}  // namespace

World::World()
    : m_render_list(std::make_unique<renderer::RenderList>()),
      m_pool(mempool_create(kPoolBytes, 1)),
      m_registry_id(WorldRegistry::add(this)) {
    m_render_entries.reserve(kRenderEntriesCapacity);
    if (m_pool == nullptr) {
        dbg::print("World::World - WARNING - no memory pool could be made; the world holds no objects");
    }
    forgetDelays();
    m_class_to_system.reserve(kExpectedComponentClasses);
    m_due.reserve(kDueListCapacity);
}

World::~World() {
    // Nothing that the destruction reaches (detached scripts, systems' detach) may find the world or
    // its parts alive.
    endLife();
    for (const std::unique_ptr<ComponentSystem>& system : m_systems) {
        system->endLife();
    }
    for (const Global& global : m_globals) {
        global.object->endLife();
    }
    // The id goes before the objects do, so code that runs while they are cleared can no longer
    // look the world up by it.
    WorldRegistry::remove(m_registry_id);
    if (m_manager) {
        // Clearing the objects puts their components into the pending set, so this has to come
        // before the loop that drains it.
        m_manager->clear();
    }
    // A detached handler may destroy further components while the pending ones are freed.
    while (!m_pending_destruction.empty()) {
        std::set<Component*> pending;
        pending.swap(m_pending_destruction);
        for (Component* const component : pending) {
            // There is no unlinkComponent here, unlike in flushDestroyed, because the manager has
            // already cleared the objects.
            component->getSystem()->destroyComponent(component);
        }
    }
    m_processing.clear();
    // The dispatcher holds the manager by plain pointer, so it has to let go before the manager is
    // deleted.
    m_dispatcher.setManager(nullptr);
    m_manager.reset();
    m_class_to_system.clear();
    m_fixed_phases.clear();
    m_variable_phases.clear();
    for (std::unique_ptr<ComponentSystem>& system : m_systems) {
        // A system is detached while the pool it was attached with still exists, and then deleted.
        system->detach();
        system.reset();
    }
    m_systems.clear();
    // The cache points into an object that m_globals owns, so it is emptied first.
    m_global_cache = {};
    m_globals.clear();
    // The manager and the systems were given the pool's address, so the pool is released after
    // them.
    m_pool.reset();
}

void World::initialize() {
    Game::initialize();
    // A second call keeps the existing manager and its objects.
    if (!m_manager) {
        m_manager = std::make_unique<GameObjectManager>(this, GameObject::staticClassInfo(), &m_pool);
        m_dispatcher.setManager(m_manager.get());
    }
}

void World::created() {
    // The lookup goes by isA, so a system that a subclass derived from this class and added
    // beforehand also counts, and no second one is made.
    if (getComponentSystem<TransformComponentSystem>() == nullptr) {
        addComponentSystem(std::make_unique<TransformComponentSystem>());
    }
    if (getComponentSystem<TaskComponentSystem>() == nullptr) {
        addComponentSystem(std::make_unique<TaskComponentSystem>());
    }
    // Unlike the other systems, this one is needed by pointer even when it was there already,
    // because the three component types below are registered with it either way.
    auto* defaults = getComponentSystem<DefaultComponentSystem>();
    if (defaults == nullptr) {
        defaults = static_cast<DefaultComponentSystem*>(
            addComponentSystem(std::make_unique<DefaultComponentSystem>()));
    }
    defaults->addComponentType(TimerComponent::staticClassInfo());
    defaults->addComponentType(HeartbeatBehavior::staticClassInfo());
    defaults->addComponentType(LuaBehavior::staticClassInfo());
    if (getComponentSystem<CameraComponentSystem>() == nullptr) {
        addComponentSystem(std::make_unique<CameraComponentSystem>());
    }
    if (getComponentSystem<RenderComponentSystem>() == nullptr) {
        addComponentSystem(std::make_unique<RenderComponentSystem>());
    }
    Game::created();
}

void World::destroy() {
    if (m_manager) {
        m_manager->clear();
    }
    Game::destroy();
}

// ---------------------------------------------------------------------------------------------
// The loop

void World::setUpdatesPerSecond(std::int32_t n) {
    // Once steps have been counted, due step numbers and game time rest on the current dt, so the
    // rate is fixed from the first step on.
    if (m_game_frame == 0 && n > 0) {
        m_dt = 1.0F / static_cast<float>(n);
        m_one_over_dt = static_cast<float>(n);
        // The remembered step counts were worked out with the old dt: half a second is 15 steps at
        // 30 per second but 30 steps at 60.
        forgetDelays();
    }
}

void World::setPaused(bool paused, std::uint32_t options) {
    m_paused = paused;
    m_pause_options = options;
}

void World::tick(float frameTime) {
    // The actions get the frame time as it came, before the limit and the NaN test below.
    if (!m_paused || (m_pause_options & kActionsWhilePaused) != 0) {
        updateActions(frameTime);
    }
    // A NaN frame time counts as none.
    if (!(frameTime > 0.0F) || m_paused) {
        // This branch also serves a running world whose frame time is zero, negative or NaN; the
        // flush option decides there too.
        if (!isDestroyed() && (m_pause_options & kFlushWhilePaused) != 0) {
            flushDestroyed();
        }
        return;
    }
    // The actions above may have destroyed the world.
    if (isDestroyed()) {
        return;
    }
    // The limit bounds the steps of one frame: at 30 steps per second, a frame of a whole second
    // still runs at most 6, so slow frames cannot pile up ever more work.
    float t = std::min(kMaxFrameTime, frameTime);
    if (m_game_frame == 0) {
        // The first frame takes exactly one step and starts the interpolation afresh.
        t = m_dt;
        // A previous alpha of 1 means that no remainder is left to consume, so with one step and a
        // new alpha of 0 the first variable pass covers a time of 0.
        m_previous_alpha = 1.0;
    }
    double acc = m_accumulator + static_cast<double>(t);
    std::uint32_t steps = 0;
    // Whatever is left below one dt stays in the accumulator for the next frame. The destroyed
    // test stops the draining as soon as a step ends the world.
    while (acc >= static_cast<double>(m_dt) && !isDestroyed()) {
        fixedStep();
        acc -= static_cast<double>(m_dt);
        ++steps;
    }
    m_accumulator = acc;
    m_alpha = acc / static_cast<double>(m_dt);

    // The time the variable pass covers: the part of the previous frame's remainder that the steps
    // consumed, the steps in between and the new remainder.
    double variableDt = 0.0;
    // Without a step, the pass covers just the growth of the remainder: from alpha 0.25 to 0.75 is
    // half a dt.
    if (steps == 0) {
        variableDt = static_cast<double>(m_dt) * (m_alpha - m_previous_alpha);
    } else {
        // Example: with a previous alpha of 0.5 and a frame of 2 dt, the accumulator reaches 2.5
        // dt, so 2 steps run and alpha is 0.5 again. The sum is 0.5 dt + 1 dt + 0.5 dt = 2 dt, the
        // frame's own length. The min and max keep the consumed part between 0 and one dt.
        variableDt = static_cast<double>(m_dt) * m_alpha +
                     static_cast<double>(m_dt * static_cast<float>(steps - 1)) +
                     std::max(0.0, std::min(static_cast<double>(m_dt),
                                            static_cast<double>(m_dt) * (1.0 - m_previous_alpha)));
    }
    m_previous_alpha = m_alpha;
    if (isDestroyed()) {
        return;
    }

    const float vdt = static_cast<float>(variableDt);
    const float alpha = static_cast<float>(m_alpha);
    const auto variable = [vdt, alpha](const PhaseEntry& entry) {
        entry.system->variableUpdate(entry.phase, vdt, alpha);
    };
    runPhases(m_variable_phases, 0, kLastPhaseBeforeScriptVariableTick, variable);
    if (!isDestroyed()) {
        scriptVariableTick(vdt, alpha);
    }
    if (!isDestroyed()) {
        runPhases(m_variable_phases, kLastPhaseBeforeScriptVariableTick + 1, kLastPhase, variable);
    }
}

void World::fixedStep() {
    m_game_time += static_cast<double>(m_dt);
    // The counter rises before anything runs, so the first step is number 1 and code inside a step
    // sees that step's number. A request with delay 0 made in the phases before processing is
    // therefore served in the same step; one made later in the step waits for the next.
    ++m_game_frame;
    const float dt = m_dt;
    const auto fixed = [dt](const PhaseEntry& entry) { entry.system->update(entry.phase, dt); };
    // A script or handler that destroys the world ends the step; what is pending is still freed.
    runPhases(m_fixed_phases, 0, kLastPhaseBeforeProcessing, fixed);
    if (!isDestroyed()) {
        processDueComponents();
    }
    if (!isDestroyed()) {
        runPhases(m_fixed_phases, kLastPhaseBeforeProcessing + 1, kLastPhaseBeforeScriptTick, fixed);
    }
    if (!isDestroyed()) {
        scriptTick(dt);
    }
    if (!isDestroyed()) {
        runPhases(m_fixed_phases, kLastPhaseBeforeScriptTick + 1, kLastPhase, fixed);
    }
    flushDestroyed();
}

void World::processDueComponents() {
    m_due.clear();
    // The due components are moved to a separate list first, so a component that asks again from
    // its process call changes the queue and not the list being walked.
    m_processing.takeDue(m_game_frame, m_due);
    // The due components stay in memory for the whole step (nothing is freed before its flush), so
    // one that an earlier call destroyed is only skipped.
    // The due components lie scattered in memory and each call does too much for the processor to
    // look ahead on its own, so their memory (and then their objects') is asked for a few calls early.
    constexpr std::size_t kComponentAhead = 8;
    constexpr std::size_t kObjectAhead = 4;
    const std::size_t count = m_due.size();
    // The loop below starts asking at index 8, so the first eight components are requested here.
    for (std::size_t i = 0; i < std::min(count, kComponentAhead); ++i) {
        __builtin_prefetch(m_due[i]);
    }
    for (std::size_t i = 0; i < m_due.size(); ++i) {
        if (i + kComponentAhead < m_due.size()) {
            __builtin_prefetch(m_due[i + kComponentAhead]);
        }
        if (i + kObjectAhead < m_due.size()) {
            // Reading the object pointer touches the component itself, so this distance has to be
            // the shorter one: component 12 is asked for at i = 4 and its object at i = 8, when
            // the component should have arrived.
            __builtin_prefetch(m_due[i + kObjectAhead]->getGameObjectPointer());
        }
        Component* const component = m_due[i];
        const GameObject* const object = component->getGameObjectPointer();
        if (!component->isDestroyed() && object != nullptr && !object->isDestroyed()) {
            component->process(m_dt);
        }
    }
    m_due.clear();
}

// The list is sorted by phase, so a band is one contiguous run: it starts at the first entry not
// below `first` and ends before the first one above `last`.
template <class Update>
void World::runPhasesFrom(const std::vector<PhaseEntry>& list, std::uint32_t first, std::uint32_t last,
                          const Update& update) {
    const auto begin = std::find_if(list.begin(), list.end(),
                                    [first](const PhaseEntry& entry) { return entry.phase >= first; });
    auto i = static_cast<std::size_t>(begin - list.begin());
    while (i < list.size() && list[i].phase <= last) {
        // A copy, because the update may add a system, which grows and re-sorts the list and would
        // leave a reference dangling.
        const PhaseEntry entry = list[i];
        const std::uint32_t version = m_phase_version;
        update(entry);
        // If a new entry sorts in front of the one that just ran, say moving it from index 2 to 3,
        // continuing at 3 would run it twice. Finding it again lets the walk continue at 4. A new
        // entry behind it and within the band still runs in this walk; one in front waits for the
        // next.
        if (version != m_phase_version) {
            // Systems never leave a living world, so the entry is still there.
            const auto again = std::find_if(list.begin(), list.end(), [&entry](const PhaseEntry& e) {
                return e.system == entry.system && e.phase == entry.phase && e.priority == entry.priority;
            });
            i = static_cast<std::size_t>(again - list.begin());
        }
        ++i;
    }
}

void World::requestProcessing(Component* component, float delaySeconds) {
    if (component == nullptr || component->isDestroyed()) {
        return;
    }
    // getWorld, spelt out: this runs for every request.
    const ComponentSystem* const system = component->getSystem();
    // destroyComponent cancels requests in its own world's queue, so a foreign component accepted
    // here could be freed while this queue still pointed to it.
    if (system == nullptr || system->getWorld() != this) {
        dbg::print("World::requestProcessing - WARNING - component %d belongs to another world",
                   component->id());
        return;
    }
    requestChecked(component, delaySeconds);
}

void World::requestRounding(Component* component, DelaySteps& memo, std::uint32_t bits, float delay) {
    // Rounding up means a component is not processed early: at 30 steps per second, 0.05 s is 1.5
    // steps and becomes 2.
    const float steps = std::ceil(delay / m_dt);
    // Below 2^32 a float is at most 2^32 - 256, so kNever stands for everything from there.
    constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();
    // The range test comes before the cast because converting a float that does not fit the
    // integer is undefined; an infinite delay ends up as kNever too. The entry replaces whatever
    // delay shared its slot.
    memo = {bits, steps < 4294967296.0F ? static_cast<std::uint32_t>(steps) : kNever};
    // The delay was already brought to 0 or above, so it yields the same bits again and now
    // matches the entry; this second pass cannot come back here.
    requestChecked(component, delay);
}

void World::forgetDelays() {
    // Has to run whenever m_dt changes, as an entry holds a step count for one particular dt.
    m_delay_steps.fill({0xFFFFFFFFU, 0});
}

// ---------------------------------------------------------------------------------------------
// Script hooks

void World::scriptTick(float dt) {
    if (hasLua()) {
        callScriptMethod(getLua(), "tick", this, dt);
    }
}

void World::scriptVariableTick(float dt, float alpha) {
    if (hasLua()) {
        callScriptMethod(getLua(), "variable_tick", this, dt, alpha);
    }
}

bool World::scriptReceiveMessage(Message* message) {
    if (!hasLua() || message == nullptr) {
        return false;
    }
    // A dynamic message is unwrapped so that the script gets its plain table instead of a wrapper
    // object.
    if (const DynamicMessage* const dynamic = DynamicMessage::fast_cast(message)) {
        callScriptMethod(getLua(), "receiveMessage", this, dynamic->getTable());
    } else {
        callScriptMethod(getLua(), "receiveMessage", this, static_cast<const Message*>(message));
    }
    return false;
}

bool World::sendMessage(Message* message) {
    if (message == nullptr) {
        return false;
    }
    if (scriptReceiveMessage(message)) {
        return true;
    }
    // By index: a system may add another while it handles the message.
    for (std::size_t i = 0; i < m_systems.size(); ++i) {
        if (m_systems[i]->receiveMessage(message)) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Rendering

void World::collectRenderables(std::vector<renderer::Renderable*>& list) {
    for (std::size_t i = 0; i < m_systems.size(); ++i) {
        if (m_systems[i]->collectCameraRenderables(list)) {
            break;
        }
    }
    Game::collectRenderables(list);
}

// ---------------------------------------------------------------------------------------------
// Systems and components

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
    // The sort has to be stable: systems with equal phase and priority then keep their order of
    // addition, also when later additions sort the list again.
    std::stable_sort(m_fixed_phases.begin(), m_fixed_phases.end(), byPhase);
    std::stable_sort(m_variable_phases.begin(), m_variable_phases.end(), byPhase);
    // Tells a phase walk in progress, whose update may have led here, that its index is out of
    // date.
    ++m_phase_version;

    added->m_world = this;
    // Attaching comes last, when the classes are mapped, the phases filed and m_world set, so the
    // system can already use its world from there.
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
    // The map is keyed by the exact class, not by isA: a subclass without a mapping of its own is
    // not found through its base.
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
        // The component goes straight back to the system that made it. It has no m_system yet and
        // nobody else holds it, so it needs no pending stage.
        system->destroyComponent(component);
        return nullptr;
    }
    // These are set after the system has built the component, so its constructor cannot rely on
    // its system, owner or id.
    component->m_system = system;
    component->m_game_object = owner;
    component->m_id = m_component_ids.next();
    return component;
}

void World::destroyComponent(Component* component) {
    if (component == nullptr) {
        return;
    }
    // Without the cancel, the queue could hand out the component after the flush has freed it. One
    // already moved to the due list is skipped there by its destroyed mark.
    m_processing.cancel(component);
    // Being a set, it holds a component once even if it is destroyed twice before the flush.
    m_pending_destruction.insert(component);
    component->m_destroyed = true;
}

void World::flushDestroyed() {
    // A component's destructor may remove further components; those are freed in the same flush.
    while (!m_pending_destruction.empty()) {
        std::set<Component*> pending;
        // The swap gives the loop a batch that does not change; components removed meanwhile land
        // in the emptied member and are taken in the next round. The batch runs in address order,
        // not in order of removal.
        pending.swap(m_pending_destruction);
        for (Component* const component : pending) {
            if (GameObject* const object = component->m_game_object) {
                // The object has to drop its pointer while the component still exists, or it would
                // keep one to freed memory.
                object->unlinkComponent(component);
            }
            component->m_system->destroyComponent(component);
        }
    }
    if (m_manager) {
        m_manager->flushDestroyed();
    }
}

// ---------------------------------------------------------------------------------------------
// Objects and globals

GameObjectHandle World::createGameObject() {
    return m_manager ? m_manager->create() : GameObjectHandle();
}

GameObjectHandle World::findGameObjectByLabel(const std::string& label) const {
    return m_manager ? m_manager->findByLabel(label) : GameObjectHandle();
}

bool World::findAllGameObjectsByLabelRegex(const std::string& pattern,
                                           std::vector<GameObjectHandle>& out) const {
    out.clear();
    // Having no manager or no pattern counts as a known, empty answer, hence true; false can come
    // only from the search itself.
    return !m_manager || pattern.empty() || m_manager->findAllByLabelRegex(pattern, out);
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

WorldGlobal* World::getGlobal(const casting::class_info& cls) {
    // A one-entry cache for repeated requests of the same global. The isA test runs one way: a
    // request for a base class accepts an existing subclass object, but a request for the subclass
    // does not accept a base object and makes a new one.
    if (m_global_cache.valid && m_global_cache.cls->isA(cls)) {
        return m_global_cache.object;
    }
    const auto found = std::find_if(m_globals.begin(), m_globals.end(),
                                    [&cls](const Global& global) { return global.cls->isA(cls); });
    if (found != m_globals.end()) {
        m_global_cache = {true, found->object.get(), found->cls};
        return found->object.get();
    }
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    if (!cls.isA(WorldGlobal::staticClassInfo()) || metadata == nullptr || metadata->create == nullptr) {
        dbg::print("World::getGlobal - WARNING - %s is no world global class that can be made", cls.m_name);
        return nullptr;
    }
    std::unique_ptr<class_base> made = metadata->create();
    // The cast takes no ownership, so if it fails `made` still deletes the object on return.
    auto* const global = WorldGlobal::fast_cast(made.get());
    if (global == nullptr) {
        dbg::print("World::getGlobal - WARNING - the factory of %s made no world global", cls.m_name);
        return nullptr;
    }
    // Ownership passes to m_globals only now that the type is known to be right.
    static_cast<void>(made.release());
    m_globals.push_back({std::unique_ptr<WorldGlobal>(global), &cls});
    // The cached pointer stays valid when m_globals grows, because the vector moves the owning
    // pointers and not the objects.
    m_global_cache = {true, global, &cls};
    return global;
}

}  // namespace engine::hydra
