/*
 * Drives one program frame after another: queued input goes down the game tree, the tree is
 * ticked, its renderables are sorted and drawn through one batch, and destroyed actors are purged,
 * with callback lists run between these steps. The game tree, renderer and batch are held by
 * shared pointers that may be empty, so the steps test them before use. Input events are owned
 * apart from the queue that lists them, and the queue must lose an event before its owner deletes
 * it. Suspending gives up the renderer and batch, and resuming makes them again and restarts the
 * clocks.
 */
#include "engine/scene/Engine.h"

#include <algorithm>
#include <deque>

#include "engine/core/Timer.h"
#include "engine/core/dbg/Print.h"
#include "engine/lua/LuaState.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/Renderable.h"
#include "engine/renderer/Renderer.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/ScriptHook.h"
#include "engine/scene/input/FrameEvent.h"
#include "engine/scene/input/KeyEvent.h"
#include "engine/scene/input/NormalizedScreenLocationEvent.h"
#include "engine/scene/input/ScrollWheelEvent.h"
#include "engine/scene/input/TouchEvent.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"

KR_CLASS_IMPL(engine::Engine, engine::class_base, "engine::Engine")

namespace engine {

Engine::Engine() = default;
// The copy gets its own callback lists, though the entries share their function objects, so adding
// or removing an entry in one engine leaves the other's lists as they were.
Engine::Engine(const Engine& other) = default;
// Members are assigned in declaration order: the queue takes over the other engine's events before
// the owned events of this one are deleted, so it is not left pointing at them.
Engine& Engine::operator=(const Engine& other) = default;
Engine::~Engine() = default;

// The event is made on the first call and is one for all engines; handlers learn from the argument
// which engine is being set up.
evt::Event<Engine*>& Engine::onInstallAddons() {
    static evt::Event<Engine*> event(
        "Engine_onInstallAddons",
        "Called when all engine addons should be installed into an instance of Engine");
    return event;
}

// ---------------------------------------------------------------------------------------------
// Callback lists

template <class Function>
void Engine::insertCallback(std::vector<Callback<Function>>& list, void* owner, Function function,
                            std::int32_t priority) {
    // Inserting after every entry of equal or lower priority is the stable sort of the appended entry.
    const auto at =
        std::upper_bound(list.begin(), list.end(), priority,
                         [](std::int32_t p, const Callback<Function>& e) { return p < e.priority; });
    // With priorities 0, 5, 5, 10 in the list, a new 5 goes in at index 3, behind its equals.
    // Serials only grow, so the list stays sorted by priority and then serial, which runList
    // relies on.
    Callback<Function> entry;
    entry.owner = owner;
    entry.function = std::make_shared<const Function>(std::move(function));
    entry.priority = priority;
    entry.serial = m_next_callback_serial++;
    list.insert(at, std::move(entry));
}

void Engine::addPreInputCallback(void* owner, FrameFunction function, std::int32_t priority) {
    addFrameCallback(PreInput, owner, std::move(function), priority);
}

void Engine::addPostInputCallback(void* owner, FrameFunction function, std::int32_t priority) {
    addFrameCallback(PostInput, owner, std::move(function), priority);
}

void Engine::addPostRenderCallback(void* owner, FrameFunction function, std::int32_t priority) {
    addFrameCallback(PostRender, owner, std::move(function), priority);
}

void Engine::addFrameCallback(FrameList list, void* owner, FrameFunction function, std::int32_t priority) {
    // An index outside the seven frame lists makes at() throw instead of reaching past the array.
    insertCallback(m_frame_callbacks.at(list), owner, std::move(function), priority);
}

void Engine::addSuspendCallback(void* owner, LifecycleFunction function, std::int32_t priority) {
    insertCallback(m_suspend_callbacks, owner, std::move(function), priority);
}

void Engine::addResumeCallback(void* owner, LifecycleFunction function, std::int32_t priority) {
    insertCallback(m_resume_callbacks, owner, std::move(function), priority);
}

void Engine::removeCallbacks(void* owner) {
    // The lambda is generic because frame and lifecycle entries are different types. The owner is
    // only compared, so it need not exist any more, and null removes the entries that were added
    // with null.
    const auto drop = [owner](auto& list) {
        std::erase_if(list, [owner](const auto& entry) { return entry.owner == owner; });
    };
    for (auto& list : m_frame_callbacks) {
        drop(list);
    }
    drop(m_suspend_callbacks);
    drop(m_resume_callbacks);
}

// Runs every entry once, in list order, while the entries themselves may add and remove entries.
// Insertion keeps the list ordered by (priority, serial), so after each call the walk resumes at the
// first entry ordered behind the one just run, whether or not that one is still there. Nothing due
// is skipped or repeated; an entry added behind the running one runs in this pass, one added before
// it in the next.
template <class Function, class Invoke>
void Engine::runList(std::vector<Callback<Function>>& list, Invoke invoke) {
    std::size_t i = 0;
    while (i < list.size()) {
        const std::int32_t priority = list[i].priority;
        const std::uint64_t serial = list[i].serial;
        // Sharing the function keeps it alive while it runs, even if it removes its own entry. The
        // priority and serial are copied for the same reason, since the entry may be moved or
        // erased during the call.
        const std::shared_ptr<const Function> function = list[i].function;
        // An entry with an empty function is passed over, because calling one would throw.
        if (function && *function) {
            invoke(*function);
        }
        // Take entries (0,1), (5,2), (5,4): if (5,2) removes itself while running, the search for
        // the first key above (5,2) finds (5,4), now at index 1. Stepping a plain index would have
        // missed it.
        const auto next = std::upper_bound(
            list.begin(), list.end(), std::pair{priority, serial},
            [](const std::pair<std::int32_t, std::uint64_t>& key, const Callback<Function>& e) {
                return key.first < e.priority || (key.first == e.priority && key.second < e.serial);
            });
        i = static_cast<std::size_t>(next - list.begin());
    }
}

void Engine::runFrameCallbacks(FrameList list, float frameTime) {
    runFrameCallbacks(m_frame_callbacks.at(list), frameTime);
}

void Engine::runFrameCallbacks(std::vector<EngineCallback>& list, float frameTime) {
    runList(list, [this, frameTime](const FrameFunction& f) { f(*this, frameTime); });
}

void Engine::runLifecycleCallbacks(std::vector<LifecycleCallback>& list) {
    runList(list, [this](const LifecycleFunction& f) { f(*this); });
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void Engine::initialize() {
    m_suspended = false;
    m_delta_time_cap = 0.04F;
    // Both clocks start at the present moment, so the first step does not measure from zero. The
    // callback lists and the input queue are left alone, so what was registered earlier stays.
    m_last_frame_time = timer::getTime();
    m_last_present_time = m_last_frame_time;
    m_frame_count = 0;
    m_root.reset();
    m_clear_color = Color<float>(0.0F, 0.0F, 0.0F, 1.0F);
    m_renderer.reset();
    m_render_batch.reset();
    m_batch_generator.reset();
    m_resource_step_elapsed = 0.0F;
    m_resource_step_interval = 1.0F;
    callScriptMethod("initialize");
}

void Engine::callScriptMethod(const char* name) {
    // The qualified name is needed because this member hides the free function of the same name.
    engine::callScriptMethod(m_script_table, name, this);
}

// Makes only what is missing, so created and resume can both call it. The batch comes from the
// renderer; without a renderer there is no batch either, and the frame then runs without drawing.
void Engine::createRendererAndBatch() {
    if (!m_renderer) {
        m_renderer = renderer::createRenderer();
        if (!m_renderer) {
            dbg::print("Engine::createRenderer - WARNING - no renderer is available");
            return;
        }
        m_renderer->setClearColor(m_clear_color);
    }
    if (!m_render_batch) {
        m_render_batch = m_renderer->createRenderBatch();
        if (m_render_batch) {
            m_render_batch->setClearWhenEmpty(true);
        }
    }
}

void Engine::created() {
    (void)casting::class_registry::instance();
    createRendererAndBatch();
    m_batch_generator = std::make_shared<renderer::ActorRenderBatchGenerator>();
    if (m_renderer) {
        dbg::print("Engine::created - Installed renderer '%s'", m_renderer->getName().c_str());
    }
    // Addons find the renderer and batch generator in place, but the root game is made only after
    // they have run.
    onInstallAddons().fire(this);

    // Whatever is left of the tree when the last holder lets go goes with it, scripts or not;
    // destroy() has normally emptied it already.
    std::shared_ptr<RootGame> root(new RootGame(), [](RootGame* game) {
        ActorBase::deleteWithSubtree(std::unique_ptr<ActorBase>(game));
    });
    root->initialize();
    root->setEngine(this);
    root->created();
    // Published only once it is fully set up: while the root's own created() runs, getRoot() does
    // not return it yet. The script's created function, called next, can use it.
    m_root = std::move(root);
    callScriptMethod("created");
}

void Engine::suspend() {
    if (m_suspended) {
        return;
    }
    // Set before the callbacks, so a suspend() called from one of them returns at once.
    m_suspended = true;
    // Callbacks run while the renderer and batch still exist, which lets them release what depends
    // on these; the script function runs after both have been let go.
    runLifecycleCallbacks(m_suspend_callbacks);
    m_renderer.reset();
    m_render_batch.reset();
    callScriptMethod("suspend");
    lua::LuaState::instance().collectGarbage();
    Resources::instance().suspend();
    Resources::instance().flush();
}

void Engine::resume() {
    if (!m_suspended) {
        return;
    }
    m_suspended = false;
    // Restarting both clocks keeps the time spent suspended out of the next frame and present
    // steps.
    m_last_frame_time = timer::getTime();
    m_last_present_time = m_last_frame_time;
    Resources::instance().resume();
    // The order is not the mirror of suspend: resources are back before these callbacks, but the
    // renderer is made only after them. Work that needs the renderer belongs in the script's
    // resume function or later.
    runLifecycleCallbacks(m_resume_callbacks);
    createRendererAndBatch();
    callScriptMethod("resume");
}

void Engine::destroy() {
    // Scripts are told first, while the tree, their table and the script state are all still
    // there.
    callScriptMethod("destroy");
    if (m_root) {
        // Purged before it goes, so that every actor of the tree is deleted with it.
        m_root->destroy();
        m_root->purgeDestroyed();
        m_root.reset();
    }
    // The table reference is let go before the collection, so that it no longer keeps the table
    // alive, and before the script state it belongs to shuts down.
    m_script_table = krlb::Ref();
    lua::LuaState::instance().collectGarbage();
    lua::LuaState::instance().shutdown();
    Resources::instance().flush();
    m_batch_generator.reset();
    m_renderer.reset();
    m_render_batch.reset();
}

// ---------------------------------------------------------------------------------------------
// Frame and present

float Engine::stepClock(double& lastTime) const {
    const double now = timer::getTime();
    const double elapsed = now - lastTime;
    // Moved on by the full elapsed time even when the result is capped, so time above the cap is
    // dropped and not made up later. With a cap of 0.04, a gap of 0.5 gives 0.04, a gap of 0.016
    // gives 0.016, and a clock that went back gives 0.
    lastTime = now;
    const double capped =
        elapsed < static_cast<double>(m_delta_time_cap) ? elapsed : static_cast<double>(m_delta_time_cap);
    return capped > 0.0 ? static_cast<float>(capped) : 0.0F;
}

// The order of steps is what callbacks rely on, and all of them get the same capped time. A
// suspended engine or one without a tree does nothing, so neither its frame count nor its frame
// clock moves.
void Engine::frame() {
    if (m_suspended || !m_root) {
        return;
    }
    Resources::instance().flush();
    const float dt = stepClock(m_last_frame_time);
    runFrameCallbacks(PreInput, dt);
    dispatchInput(m_input_events, dt);
    runFrameCallbacks(PostInput, dt);
    // A callback may have destroyed the engine's tree; the frame goes on without it.
    if (m_root) {
        tickActorTree(m_root.get(), dt);
    }
    runFrameCallbacks(PostTick, dt);
    runFrameCallbacks(PreRender, dt);
    render();
    runFrameCallbacks(PostRender, dt);
    if (m_root) {
        // Purging waits until drawing and the callbacks after it are done, because the render list
        // holds plain pointers into the tree.
        m_root->purgeDestroyed();
    }
    runFrameCallbacks(PostPurge, dt);
    lua::LuaState::instance().update(dt);
    ++m_frame_count;
}

// Two separate tests: a hidden game adds nothing of its own, but its child games are still visited
// unless getHiddenRecursive() is true. A parent's entries come before those of its children, which
// decides the order among equal priorities.
void Engine::collectRenderables(Game* game) {
    if (!game->isHidden()) {
        game->collectRenderables(m_renderables);
    }
    if (game->getHiddenRecursive()) {
        return;
    }
    for (Game* child : game->getChildGames()) {
        collectRenderables(child);
    }
}

void Engine::render() {
    // The pointers left from the last frame may belong to purged actors, so they are dropped
    // before anything reads them.
    m_renderables.clear();
    if (m_root) {
        collectRenderables(m_root.get());
    }
    if (m_render_batch) {
        m_render_batch->reset();
    }
    // Off-screen entries first, then higher priority first; equal keys keep their collection order.
    // An insertion sort is stable and needs no buffer, and a frame has a handful of cameras.
    const auto before = [](const renderer::Renderable* a, const renderer::Renderable* b) {
        const bool aTarget = a->m_render_target != nullptr;
        const bool bTarget = b->m_render_target != nullptr;
        if (aTarget != bTarget) {
            return aTarget;
        }
        return a->m_priority > b->m_priority;
    };
    for (std::size_t i = 1; i < m_renderables.size(); ++i) {
        // Screen entries A (priority 0) and C (priority 5) with off-screen entry B (priority 1),
        // collected as A, B, C, end up as B, C, A. The comparison is strict, so an entry does not
        // move past its equal.
        renderer::Renderable* const entry = m_renderables[i];
        std::size_t j = i;
        for (; j > 0 && before(entry, m_renderables[j - 1]); --j) {
            m_renderables[j] = m_renderables[j - 1];
        }
        m_renderables[j] = entry;
    }
    // A screen entry is skipped when a later screen entry clears the whole screen anyway.
    std::size_t lastScreenClear = m_renderables.size();
    for (std::size_t j = m_renderables.size(); j-- > 0;) {
        // Searching from the back finds the last clearing screen entry; the list size stands for
        // none. In the order B, C, A, a clearing A means C is skipped, while a clearing C leaves A
        // drawn after it.
        if (m_renderables[j]->m_render_target == nullptr && m_renderables[j]->clearsScreen()) {
            lastScreenClear = j;
            break;
        }
    }
    for (std::size_t i = 0; i < m_renderables.size(); ++i) {
        renderer::Renderable* entry = m_renderables[i];
        // Holding the target here keeps it alive while the entry is drawn, even if the entry
        // changes its own.
        const std::shared_ptr<RenderTarget> target = entry->m_render_target;
        if (target) {
            // Off-screen entries are marked and drawn whatever clears the screen later, since that
            // does not replace their content.
            target->m_rendered_this_frame = true;
        } else if (lastScreenClear != m_renderables.size() && i < lastScreenClear) {
            continue;
        }
        if (m_render_batch) {
            entry->render(*this, *m_render_batch);
        }
    }
    if (m_renderer && m_render_batch) {
        // The entries above only record into the batch; it is executed once, after all of them.
        m_renderer->execute(*m_render_batch);
    }
}

void Engine::presented() {
    m_presenting = true;
    if (m_render_batch) {
        m_render_batch->reset();
    }
    // Presenting has its own clock, so the time handed out here does not shorten the frame step's.
    const float dt = stepClock(m_last_present_time);
    lua::LuaState::instance().updateGarbageCollection(dt);
    m_resource_step_elapsed += dt;
    if (m_resource_step_elapsed >= m_resource_step_interval) {
        Resources::instance().pruneInstances();
        // The remainder is carried over: at an interval of 1.0, 0.98 plus a step of 0.04 prunes
        // and leaves 0.02, so the pace does not drift.
        m_resource_step_elapsed = std::max(0.0F, m_resource_step_elapsed - m_resource_step_interval);
    }
    runFrameCallbacks(PostPresent, dt);
    m_presenting = false;
}

// ---------------------------------------------------------------------------------------------
// Input

input::InputEvent* Engine::addInputEvent(std::unique_ptr<input::InputEvent> event) {
    input::InputEvent* const queued = event.get();
    if (queued == nullptr) {
        return nullptr;
    }
    if (!m_input_events.insert(queued)) {
        // Already queued, so already somebody's: this pointer must not delete it a second time.
        (void)event.release();
        return queued;
    }
    // An event can be owned here and yet be out of the queue; it is then queued again without a
    // second owner, which would delete it twice.
    if (!ownsInputEvent(queued)) {
        m_owned_input_events.events.push_back(std::move(event));
    } else {
        (void)event.release();
    }
    // Reached only by an event that was newly queued, so adding it again does not overwrite the
    // location recorded here.
    if (auto* const located = input::NormalizedScreenLocationEvent::fast_cast(queued)) {
        located->setQueuedLocation(located->getLocation());
    }
    return queued;
}

bool Engine::ownsInputEvent(const input::InputEvent* event) const {
    const auto& owned = m_owned_input_events.events;
    // Compares addresses without following the pointer, so a deleted event may be asked about.
    return std::any_of(owned.begin(), owned.end(), [event](const auto& e) { return e.get() == event; });
}

void Engine::deleteInputEvent(const input::InputEvent* event) {
    auto& owned = m_owned_input_events.events;
    const auto found =
        std::find_if(owned.begin(), owned.end(), [event](const auto& e) { return e.get() == event; });
    if (found != owned.end()) {
        // Erasing the owning pointer deletes the event. One that belongs to another engine is not
        // found and is left alone.
        owned.erase(found);
    }
}

void Engine::onInputEventsHook(input::InputEventSet& /*events*/, float /*dt*/) {}

void Engine::dispatchInput(input::InputEventSet& events, float dt) {
    // Another engine (the one this was copied from) may have deleted some of them.
    (void)events.eraseGone();
    // The purge below is not reached when the given set is empty, so the engine's own queue is
    // cleared of deleted events here.
    if (&events != &m_input_events) {
        (void)m_input_events.eraseGone();
    }
    if (events.empty()) {
        return;
    }
    for (input::InputEvent* event : events) {
        // Only the owner updates an event; otherwise a copy of the engine dispatching it too would
        // age it twice.
        if (ownsInputEvent(event)) {
            event->update(dt);
        }
    }
    // Handlers can take events out of this copy to hide them from later games while the queue
    // still holds them for the purge.
    m_dispatched_events = events;
    onInputEventsHook(m_dispatched_events, dt);
    if (m_root) {
        m_root->onInputEvents(m_dispatched_events, dt);
    }
    purgeInputEvents();
    // The purge may have deleted some of these events, so no pointers to them are kept until the
    // next dispatch.
    m_dispatched_events.clear();
}

// An event of another engine is read, never changed: its own engine moves it on and deletes it.
void Engine::purgeInputEvents() {
    (void)m_input_events.eraseGone();  // the game tree may have ended some
    std::size_t i = 0;
    while (i < m_input_events.size()) {
        input::InputEvent* const event = m_input_events[i];
        const bool owned = ownsInputEvent(event);
        bool remove = false;
        // These kinds last for one dispatch. Touches stay until they end or are cancelled, keys
        // until they are released, and other kinds stay queued.
        if (input::FrameEvent::fast_cast(event) != nullptr ||
            input::ScrollWheelEvent::fast_cast(event) != nullptr) {
            remove = true;
        } else if (auto* const touch = input::TouchEvent::fast_cast(event)) {
            const std::int32_t type = touch->getType();
            remove = type == input::TouchEvent::TouchEnd || type == input::TouchEvent::TouchCancelled;
            if (owned && !remove) {
                // Runs after the tree has seen the event, so one dispatch shows TouchStart and the
                // next Touching. For a touch already past its start, the current location becomes
                // the last one, from which the next movement is measured.
                if (type == input::TouchEvent::TouchStart) {
                    touch->setType(input::TouchEvent::Touching);
                } else {
                    touch->setLastLocation(touch->getLocation());
                }
            }
        } else if (const auto* const key = input::KeyEvent::fast_cast(event)) {
            remove = key->m_state == input::KeyEvent::kReleased;
        }
        if (remove) {
            // Taken out of the queue before it is deleted, so the queue does not hold a dead
            // pointer. The returned index is where the walk goes on, so it is not advanced here.
            i = m_input_events.eraseAt(i);
            deleteInputEvent(event);
        } else {
            ++i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Finding games

template <class Match>
Game* Engine::findGame(Match match) const {
    if (!m_root) {
        return nullptr;
    }
    // Taking from the front and adding children at the back visits level by level: a root with
    // children A and B, where A has child C, is tried as root, A, B, C. The match must not change
    // the tree, since the queue holds plain pointers.
    std::deque<Game*> queue{m_root.get()};
    while (!queue.empty()) {
        Game* const game = queue.front();
        queue.pop_front();
        if (game->isDestroyed()) {
            continue;
        }
        if (match(*game)) {
            return game;
        }
        for (Game* child : game->getChildGames()) {
            queue.push_back(child);
        }
    }
    return nullptr;
}

Game* Engine::findGameByLabel(const std::string& label) const {
    // When several games share the label, the one nearest the root wins.
    return findGame([&label](const Game& game) { return game.getLabel() == label; });
}

Game* Engine::findGameByType(const casting::class_info& type) const {
    return findGame([&type](const Game& game) { return game.classInfo().isA(type); });
}

Game* Engine::findGameByAddress(const Game* wanted) const {
    // The wanted pointer is only compared, so it may be stale or null; null matches nothing. A
    // newer game at the same address would match.
    return findGame([wanted](const Game& game) { return &game == wanted; });
}

Game* Engine::findGameByAddress(std::uintptr_t address) const {
    return findGame(
        [address](const Game& game) { return reinterpret_cast<std::uintptr_t>(&game) == address; });
}

}  // namespace engine
