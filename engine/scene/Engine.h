#pragma once
// The engine object: owns the game tree, the queue of input events, the renderer and its batch, the
// script table through which scripts extend the engine, and the prioritised callback lists through
// which other modules hook into the frame, suspension and resumption.
//
// An engine copies member by member (scripts are handed copies): a copy shares the game tree, the
// renderer and the callbacks, and holds the same queued events. Each event belongs to the engine it
// was queued in, the one the program drives; only that engine ages, moves on and deletes it. A copy
// sees the events it holds in its own dispatch and drops those that its original has deleted.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"
#include "engine/core/evt/Event.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/scene/input/InputEventSet.h"
#include "krlb/Ref.h"

namespace engine {

class Game;
class RootGame;
struct DebugVarsProvider;
class DebugVarsViewer;

namespace renderer {
class ActorRenderBatchGenerator;
class Renderer;
class RenderBatch;
class Renderable;
}  // namespace renderer

class Engine : public class_base, public LifeTracked {
    KR_CLASS(Engine, class_base)

    using FrameFunction = std::function<void(Engine&, float)>;
    using LifecycleFunction = std::function<void(Engine&)>;

    // One entry of a callback list. `owner` is only a key for removal; smaller priorities run first
    // and entries of equal priority keep the order in which they were added.
    template <class Function>
    struct Callback {
        void* owner = nullptr;
        std::shared_ptr<const Function> function;
        std::int32_t priority = 0;
        std::uint64_t serial = 0;  // order of insertion; with the priority, the entry's place
    };
    using EngineCallback = Callback<FrameFunction>;
    using LifecycleCallback = Callback<LifecycleFunction>;

    // Frame lists, in the order the frame step runs them.
    enum FrameList : std::size_t {
        PreInput = 0,     // before input dispatch
        PostInput = 1,    // after input dispatch, before the tick
        PostTick = 2,     // after the tick
        PreRender = 3,    // before rendering
        PostRender = 4,   // after rendering, before destroyed actors are removed
        PostPurge = 5,    // after destroyed actors are removed
        PostPresent = 6,  // in the present step
        FrameListCount = 7
    };

    Engine();
    Engine(const Engine& other);
    Engine& operator=(const Engine& other);
    ~Engine() override;

    // Lifecycle, in this order: initialize, created, any number of suspend/resume, destroy. Each
    // also calls the function of the same name in the engine's script table, when there is one.
    virtual void suspend();
    virtual void resume();
    virtual void initialize();
    // Installs the renderer, fires "Engine_onInstallAddons" and makes the root game.
    virtual void created();
    // Destroys the game tree and deletes it with everything in it.
    virtual void destroy();

    // Drops the events that no longer exist, updates every event of the set that this engine owns,
    // hands a copy down the game tree (after the hook), then purges the engine's own queue: one-shot
    // events are deleted, starting touches move on to Touching, ended touches are deleted. Events
    // of another engine are only taken out of this engine's queue. Nothing happens for an empty set.
    virtual void dispatchInput(input::InputEventSet& events, float dt);
    // Sees the events before the game tree does; nothing here.
    virtual void onInputEventsHook(input::InputEventSet& events, float dt);

    // Queues an event for the next dispatch and owns it from now on: the purge deletes it once it is
    // done, and whatever is still queued goes with the engine. The producer keeps the returned
    // pointer to update the event in place while hasInputEvent says it is queued. The same event
    // queued again is left as it is.
    input::InputEvent* addInputEvent(std::unique_ptr<input::InputEvent> event);
    template <class E>
    E* addInputEvent(std::unique_ptr<E> event) {
        E* const raw = event.get();
        (void)addInputEvent(std::unique_ptr<input::InputEvent>(std::move(event)));
        return raw;
    }
    // Whether the event is still queued; by address, so it may be asked about a deleted event.
    [[nodiscard]] bool hasInputEvent(const input::InputEvent* event) const {
        return m_input_events.contains(event);
    }
    [[nodiscard]] const input::InputEventSet& getInputEvents() const { return m_input_events; }

    // "Called when all engine addons should be installed into an instance of Engine".
    [[nodiscard]] static evt::Event<Engine*>& onInstallAddons();

    // The frame step, called once per display refresh, and the present step after the frame is shown.
    void frame();
    void presented();

    void addPreInputCallback(void* owner, FrameFunction function, std::int32_t priority);
    void addPostInputCallback(void* owner, FrameFunction function, std::int32_t priority);
    void addPostRenderCallback(void* owner, FrameFunction function, std::int32_t priority);
    void addFrameCallback(FrameList list, void* owner, FrameFunction function, std::int32_t priority);
    void addSuspendCallback(void* owner, LifecycleFunction function, std::int32_t priority);
    void addResumeCallback(void* owner, LifecycleFunction function, std::int32_t priority);
    // Removes every entry of `owner` from all nine lists.
    void removeCallbacks(void* owner);

    void runFrameCallbacks(FrameList list, float frameTime);
    void runFrameCallbacks(std::vector<EngineCallback>& list, float frameTime);
    void runLifecycleCallbacks(std::vector<LifecycleCallback>& list);

    [[nodiscard]] const std::vector<EngineCallback>& frameCallbacks(FrameList list) const {
        return m_frame_callbacks[list];
    }
    [[nodiscard]] const std::vector<LifecycleCallback>& suspendCallbacks() const {
        return m_suspend_callbacks;
    }
    [[nodiscard]] const std::vector<LifecycleCallback>& resumeCallbacks() const { return m_resume_callbacks; }

    [[nodiscard]] RootGame* getRoot() const { return m_root.get(); }
    // The first game of a breadth-first walk from the root that matches; destroyed games are
    // skipped with everything below them.
    [[nodiscard]] Game* findGameByLabel(const std::string& label) const;
    [[nodiscard]] Game* findGameByType(const casting::class_info& type) const;
    [[nodiscard]] Game* findGameByAddress(const Game* game) const;
    // The same for an address given as a number (scripts give numbers), compared, never followed.
    [[nodiscard]] Game* findGameByAddress(std::uintptr_t address) const;

    // The engine's script table (script property "lua").
    [[nodiscard]] krlb::Ref getLua() const { return m_script_table; }
    void setLua(krlb::Ref table) { m_script_table = std::move(table); }

    [[nodiscard]] float getDeltaTimeCap() const { return m_delta_time_cap; }
    void setDeltaTimeCap(float cap) { m_delta_time_cap = cap; }
    // Garbage collection is paced by the script state's strategies; this setting is kept for scripts.
    [[nodiscard]] float getLuaGcCyclesPerSecond() const { return 0.0F; }
    void setLuaGcCyclesPerSecond(float /*cycles*/) {}

    void setViewSize(const Vector2<int>& size) { m_view_size = size; }
    [[nodiscard]] const Vector2<int>& getViewSize() const { return m_view_size; }

    [[nodiscard]] const Color<float>& getClearColor() const { return m_clear_color; }

    [[nodiscard]] bool isSuspended() const { return m_suspended; }
    [[nodiscard]] bool isPresenting() const { return m_presenting; }
    [[nodiscard]] std::uint32_t getFrameCount() const { return m_frame_count; }
    [[nodiscard]] double getLastFrameTime() const { return m_last_frame_time; }

    [[nodiscard]] renderer::Renderer* getRenderer() const { return m_renderer.get(); }
    [[nodiscard]] renderer::RenderBatch* getRenderBatch() const { return m_render_batch.get(); }
    [[nodiscard]] renderer::ActorRenderBatchGenerator* getBatchGenerator() const {
        return m_batch_generator.get();
    }
    [[nodiscard]] std::vector<renderer::Renderable*>& getRenderables() { return m_renderables; }

    // Kept for the debug-variables screen, which this build does not show.
    void addDebugVarsProvider(DebugVarsProvider* /*provider*/) {}
    void removeDebugVarsProvider(DebugVarsProvider* /*provider*/) {}
    void forceRefreshOfDebugVarsViewer() {}
    void setDebugVarsViewer(DebugVarsViewer* /*viewer*/) {}

protected:
    void render();
    // Appends the renderables of `game` and of the games below it, unless they are hidden.
    void collectRenderables(Game* game);
    // The frame time since `lastTime`, which it updates: never negative, never above the cap.
    [[nodiscard]] float stepClock(double& lastTime) const;
    void createRendererAndBatch();

private:
    template <class Function>
    void insertCallback(std::vector<Callback<Function>>& list, void* owner, Function function,
                        std::int32_t priority);
    template <class Function, class Invoke>
    void runList(std::vector<Callback<Function>>& list, Invoke invoke);
    template <class Match>
    [[nodiscard]] Game* findGame(Match match) const;
    void purgeInputEvents();
    [[nodiscard]] bool ownsInputEvent(const input::InputEvent* event) const;
    void deleteInputEvent(const input::InputEvent* event);
    void callScriptMethod(const char* name);

    // The events queued in this engine; a copy starts with none of its own.
    struct OwnedInputEvents {
        OwnedInputEvents() = default;
        OwnedInputEvents(const OwnedInputEvents& /*other*/) {}
        OwnedInputEvents& operator=(const OwnedInputEvents& other) {
            if (this != &other) {
                events.clear();
            }
            return *this;
        }
        ~OwnedInputEvents() = default;
        std::vector<std::unique_ptr<input::InputEvent>> events;
    };

    float m_delta_time_cap = 0.04F;
    bool m_suspended = false;
    bool m_presenting = false;
    double m_last_frame_time = 0.0;
    std::uint32_t m_frame_count = 0;
    // Shared so that a copy of the engine (scripts may hold one) sees the same tree and renderer.
    std::shared_ptr<RootGame> m_root;
    input::InputEventSet m_input_events;
    krlb::Ref m_script_table;
    double m_last_present_time = 0.0;
    float m_resource_step_elapsed = 0.0F;
    float m_resource_step_interval = 1.0F;
    Vector2<int> m_view_size;
    Color<float> m_clear_color;
    std::shared_ptr<renderer::Renderer> m_renderer;
    std::shared_ptr<renderer::RenderBatch> m_render_batch;
    std::shared_ptr<renderer::ActorRenderBatchGenerator> m_batch_generator;
    std::vector<renderer::Renderable*> m_renderables;
    std::array<std::vector<EngineCallback>, FrameListCount> m_frame_callbacks;
    std::vector<LifecycleCallback> m_suspend_callbacks;
    std::vector<LifecycleCallback> m_resume_callbacks;
    std::vector<DebugVarsProvider*> m_debug_vars_providers;
    DebugVarsViewer* m_debug_vars_viewer = nullptr;

    std::uint64_t m_next_callback_serial = 1;
    // The copy of the queue that the game tree sees, kept so that dispatching does not allocate.
    input::InputEventSet m_dispatched_events;
    OwnedInputEvents m_owned_input_events;
};

}  // namespace engine
