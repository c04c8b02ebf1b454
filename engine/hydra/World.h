#pragma once
// One entity world, a game in the engine's game tree: its memory pool, its component systems, its
// game objects (through a GameObjectManager, made by initialize), its message dispatcher, the queue
// of components that asked to be processed, the world's script hooks and its globals.
//
// The engine's tree tick calls tick once per frame. The frame time, limited to kMaxFrameTime, fills
// an accumulator that is drained in fixed steps of dt (1/30 s unless setUpdatesPerSecond says
// otherwise); what is left becomes the interpolation factor alpha of one variable-rate pass. A fixed
// step runs, in order: the fixed phases up to 94, the processing requests that are due, phases 95
// to 119, the script's "tick", phases from 120, and the flush of what was destroyed. The variable
// pass runs the variable phases up to 204, the script's "variable_tick" and phases from 205.
//
// Components and objects are destroyed in two stages. Removal marks a component destroyed and puts
// it in the pending set; flushDestroyed frees the pending components (unlinking those whose object is
// still alive) and then the destroyed objects, so components always go before the objects that held
// them.
//
// Scripts hold the world, its systems and its globals: their values read as destroyed from the moment
// the world's destruction begins, before anything of it goes.

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/IdGenerator.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/MessageDispatcher.h"
#include "engine/hydra/ProcessingQueue.h"
#include "engine/lua/NativeMemoryCharge.h"
#include "engine/memory/MempoolPtr.h"
#include "engine/scene/Game.h"

namespace engine::renderer {
class RenderList;
struct RenderQueueEntry;
}  // namespace engine::renderer

namespace engine::hydra {

class Component;
class ComponentSystem;
class GameObjectManager;
class Message;
class WorldGlobal;

class World : public Game {
    KR_CLASS(World, Game)

    static constexpr std::size_t kPoolBytes = 512000;
    static constexpr std::int32_t kDefaultUpdatesPerSecond = 30;
    static constexpr float kMaxFrameTime = 0.2F;
    // The last phase of each band: fixed phases before the processing requests and before the
    // script's "tick"; variable phases before the script's "variable_tick".
    static constexpr std::uint32_t kLastPhaseBeforeProcessing = 94;
    static constexpr std::uint32_t kLastPhaseBeforeScriptTick = 119;
    static constexpr std::uint32_t kLastPhaseBeforeScriptVariableTick = 204;
    // Pause options: what still runs while the world is paused.
    static constexpr std::uint32_t kFlushWhilePaused = 1U << 0;
    static constexpr std::uint32_t kActionsWhilePaused = 1U << 1;
    static constexpr std::uint32_t kAllPauseOptions = ~0U;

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
    // Adds the transform, task, default, camera and render component systems, each unless a system
    // of its class is there already, and registers the timer, the heartbeat and the script behaviour
    // with the default one. A subclass adds systems of its own before calling this.
    void created() override;
    // Destroys every object in place; their components wait in the pending set for the destructor.
    void destroy() override;
    // The frame: the world's own actions, then the fixed steps and the variable pass.
    void tick(float dt) override;
    // The renderables of the world's entity cameras (from the first system that draws them), then
    // those of the engine cameras registered with the world.
    void collectRenderables(std::vector<renderer::Renderable*>& list) override;

    // The script hooks; each calls the function of that name in the world's script table, when it
    // has one, with the table and the world first. Script errors are reported and the step goes on.
    virtual void scriptTick(float dt);
    virtual void scriptVariableTick(float dt, float alpha);
    // Gives the script the message's table (a DynamicMessage) or the message itself, read-only.
    // Always false, so that world messages reach the systems as well.
    virtual bool scriptReceiveMessage(Message* message);

    // Only before the first fixed step, and only for n > 0.
    void setUpdatesPerSecond(std::int32_t n);
    // While paused, only the world's actions (kActionsWhilePaused) and the flush of destroyed
    // objects (kFlushWhilePaused) run; time, step count, accumulator and alpha stay as they were.
    void setPaused(bool paused, std::uint32_t options = kAllPauseOptions);
    [[nodiscard]] bool isPaused() const { return m_paused; }
    [[nodiscard]] std::uint32_t getPauseOptions() const { return m_pause_options; }

    // Adopts the system: maps its component classes to it (a later system takes a class over), files
    // its phases, then attaches it. Returns it.
    ComponentSystem* addComponentSystem(std::unique_ptr<ComponentSystem> system);
    // The first system, in order of addition, that is-a `cls`.
    [[nodiscard]] ComponentSystem* getComponentSystem(const casting::class_info& cls) const;
    template <class T>
    [[nodiscard]] T* getComponentSystem() const {
        return static_cast<T*>(getComponentSystem(T::staticClassInfo()));
    }
    void addComponentSystemTypeMapping(ComponentSystem* system, const casting::class_info& cls);

    // A component of `cls` for `owner` from the system mapped to the class, with its system, object
    // and a fresh id set; null when no system makes the class.
    Component* createComponent(const casting::class_info& cls, GameObject* owner);
    // Drops the component's processing request, marks it destroyed and queues it for the next flush.
    void destroyComponent(Component* component);
    void flushDestroyed();

    // Due in the first step whose number reaches the current one plus ceil(delay / dt), computed in
    // single precision; a negative (or NaN) delay counts as 0, one beyond the step counter's range
    // never comes due. Replaces the component's earlier request. Nothing for a destroyed component
    // or one of another world.
    void requestProcessing(Component* component, float delaySeconds);
    // The step a component's request is due in, when it has one.
    [[nodiscard]] std::optional<std::uint32_t> getProcessingDueFrame(const Component* component) const {
        return m_processing.dueFrameOf(component);
    }

    // Empty before initialize and after destroy.
    GameObjectHandle createGameObject();
    [[nodiscard]] GameObjectHandle findGameObjectByLabel(const std::string& label) const;
    // Clears `out`; an empty pattern finds nothing. False when the search gave up on a label, with
    // `out` empty: the answer is not known.
    [[nodiscard]] bool findAllGameObjectsByLabelRegex(const std::string& pattern,
                                                      std::vector<GameObjectHandle>& out) const;
    [[nodiscard]] GameObjectHandle findGameObjectById(std::int32_t serial) const;
    // A world-level message: first the script's "receiveMessage", then each system in order of
    // addition until one consumes it. True when it was consumed.
    bool sendMessage(Message* message);
    // Sends the message to every live root object, in slot order, with the given routing mode.
    void broadcastMessageToAllGameObjects(Message* message, std::int32_t mode);

    // The world's object of `cls` (a WorldGlobal class) or of a subclass of it, made on first
    // request; the world owns it until its destructor. Null, with a diagnostic, for a class that
    // cannot be made.
    [[nodiscard]] WorldGlobal* getGlobal(const casting::class_info& cls);
    template <class T>
    [[nodiscard]] T* getGlobal() {
        return static_cast<T*>(getGlobal(T::staticClassInfo()));
    }

    [[nodiscard]] double getGameTime() const { return m_game_time; }
    [[nodiscard]] std::uint32_t getGameFrame() const { return m_game_frame; }
    [[nodiscard]] float getDt() const { return m_dt; }
    [[nodiscard]] float getOneOverDt() const { return m_one_over_dt; }
    [[nodiscard]] double getAccumulator() const { return m_accumulator; }
    // The interpolation factor of the last variable pass.
    [[nodiscard]] double getAlpha() const { return m_alpha; }

    // What the camera strategies and their passes gather a pass's entries into and submit them
    // through; shared by every camera of the world, as the world's cameras draw one after the other.
    [[nodiscard]] std::vector<renderer::RenderQueueEntry*>& getRenderEntries() { return m_render_entries; }
    [[nodiscard]] renderer::RenderList& getRenderList() { return *m_render_list; }

    [[nodiscard]] GameObjectManager* getGameObjectManager() const { return m_manager.get(); }
    [[nodiscard]] MessageDispatcher& getDispatcher() { return m_dispatcher; }
    [[nodiscard]] mempool* getPool() const { return m_pool.get(); }
    // What handles name the world by; 0 when the registry had no room.
    [[nodiscard]] std::uint32_t getRegistryId() const { return m_registry_id; }
    // The share of the script VM's native memory cap that a world made by a script holds until it is
    // deleted.
    void adoptNativeCharge(lua::NativeMemoryCharge charge) { m_native_charge = std::move(charge); }
    [[nodiscard]] const std::vector<std::unique_ptr<ComponentSystem>>& getComponentSystems() const {
        return m_systems;
    }
    // Sorted by phase, then priority; equal pairs in order of addition.
    [[nodiscard]] const std::vector<PhaseEntry>& getFixedPhases() const { return m_fixed_phases; }
    [[nodiscard]] const std::vector<PhaseEntry>& getVariablePhases() const { return m_variable_phases; }
    [[nodiscard]] std::size_t getPendingDestructionCount() const { return m_pending_destruction.size(); }

private:
    struct Global {
        std::unique_ptr<WorldGlobal> object;
        const casting::class_info* cls;
    };
    struct GlobalCache {
        bool valid = false;
        WorldGlobal* object = nullptr;
        const casting::class_info* cls = nullptr;
    };

    // A delay that was asked for (its bits) and the whole steps it rounds up to.
    struct DelaySteps {
        std::uint32_t bits;
        std::uint32_t steps;
    };
    // Enough entries that a few dozen delays seldom share one: a shared entry costs a division and
    // a mispredicted branch on every other request.
    static constexpr std::uint32_t kDelayMemoBits = 8;

    // A component asks through its own system's world, so only the component itself is checked
    // there; the rest of a request is inlined into both entries.
    friend class Component;
    [[gnu::always_inline]] inline void requestChecked(Component* component, float delaySeconds);
    // Fills the memo entry of a delay not met before, then makes the request.
    void requestRounding(Component* component, DelaySteps& memo, std::uint32_t bits, float delay);

    void fixedStep();
    void processDueComponents();
    void forgetDelays();
    // Runs the entries of `list` whose phase lies in [first, last], in list order. A system added
    // meanwhile files its phases into the list; the walk then goes on after the entry it just ran.
    template <class Update>
    void runPhases(const std::vector<PhaseEntry>& list, std::uint32_t first, std::uint32_t last,
                   const Update& update) {
        // Most bands of a step have no entries; those cost no call.
        if (!list.empty() && list.back().phase >= first) {
            runPhasesFrom(list, first, last, update);
        }
    }
    template <class Update>
    void runPhasesFrom(const std::vector<PhaseEntry>& list, std::uint32_t first, std::uint32_t last,
                       const Update& update);

    MessageDispatcher m_dispatcher;
    std::unique_ptr<renderer::RenderList> m_render_list;
    std::vector<renderer::RenderQueueEntry*> m_render_entries;
    MempoolPtr m_pool;
    std::uint32_t m_registry_id = 0;
    double m_game_time = 0.0;
    std::uint32_t m_game_frame = 0;
    float m_dt = 1.0F / static_cast<float>(kDefaultUpdatesPerSecond);
    float m_one_over_dt = static_cast<float>(kDefaultUpdatesPerSecond);
    double m_accumulator = 0.0;
    double m_alpha = 0.0;
    double m_previous_alpha = 0.0;
    bool m_paused = false;
    std::uint32_t m_pause_options = kAllPauseOptions;
    std::vector<std::unique_ptr<ComponentSystem>> m_systems;
    std::unordered_map<const casting::class_info*, ComponentSystem*> m_class_to_system;
    std::vector<PhaseEntry> m_fixed_phases;
    std::vector<PhaseEntry> m_variable_phases;
    // Counts additions of systems, so that a walk over the phases notices the lists changing.
    std::uint32_t m_phase_version = 0;
    ProcessingQueue m_processing;
    std::array<DelaySteps, std::size_t{1} << kDelayMemoBits> m_delay_steps{};
    std::vector<Component*> m_due;
    std::set<Component*> m_pending_destruction;
    IdGenerator m_component_ids;
    std::unique_ptr<GameObjectManager> m_manager;
    std::vector<Global> m_globals;
    GlobalCache m_global_cache;
    lua::NativeMemoryCharge m_native_charge;
};

inline void World::requestChecked(Component* component, float delaySeconds) {
    const float delay = delaySeconds > 0.0F ? delaySeconds : 0.0F;
    // Requests repeat a handful of delays, so the division and its rounding are remembered. The
    // key is never a NaN's bits, which mark an empty entry.
    const auto bits = std::bit_cast<std::uint32_t>(delay);
    DelaySteps& memo = m_delay_steps[(bits * 0x9E3779B9U) >> (32U - kDelayMemoBits)];
    if (memo.bits != bits) [[unlikely]] {
        // Out of line and last, so that the common path calls nothing.
        requestRounding(component, memo, bits, delay);
        return;
    }
    constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();
    m_processing.request(component, memo.steps < kNever - m_game_frame ? m_game_frame + memo.steps : kNever);
}

}  // namespace engine::hydra
